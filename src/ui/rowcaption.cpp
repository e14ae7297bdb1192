#include "ui/rowcaption.h"

#include "comm/commblock.h"
#include "comm/commproc.h"
#include "core/gettext.h"
#include "core/glob.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>

namespace tvx {

namespace {

QString plain_caption(QString t)
{
    t.remove(QLatin1Char('&'));
    t = t.trimmed();
    while (t.endsWith(QLatin1Char(':')))
        t.chop(1);
    // A number after the caption's own colon ("Destination: 0") joins it with a blank: a
    // message puts its own colon after the caption.
    static const QRegularExpression inner_colon(QStringLiteral(":\\s+(?=[-+]?\\d)"));
    t.replace(inner_colon, QStringLiteral(" "));
    return t.trimmed();
}

// A label that names something: a suffix such as " (0..15)" beside an input names nothing.
bool names_something(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

// The label in front of `input` in one grid row.
const QLabel* grid_label(QGridLayout* grid, int row, int column)
{
    for (int c = column - 1; c >= 0; --c)
        if (QLayoutItem* item = grid->itemAtPosition(row, c))
            if (auto* l = qobject_cast<QLabel*>(item->widget()))
                return l;
    return nullptr;
}

// Whether `input` stands in `layout` or in a layout nested in it.
bool in_layout(QLayout* layout, QWidget* input)
{
    if (!layout)
        return false;
    if (layout->indexOf(input) >= 0)
        return true;
    for (int i = 0; i < layout->count(); ++i)
        if (in_layout(layout->itemAt(i)->layout(), input))
            return true;
    return false;
}

// The caption in front of `input` in `layout` or in a layout nested in it; false when there
// is none. An input that spans several grid rows is named by the labels of all of them
// ("Torque setpoint /" and "Torque limitation:" name one input).
bool row_label(QLayout* layout, QWidget* input, QString* caption)
{
    if (!layout)
        return false;
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        if (auto* l = qobject_cast<QLabel*>(form->labelForField(input))) {
            *caption = plain_caption(l->text());
            return true;
        }
        // An input that stands in a row of its field with others (a spin box and its unit)
        // is named by the row's label too.
        for (int r = 0; r < form->rowCount(); ++r) {
            QLayoutItem* field = form->itemAt(r, QFormLayout::FieldRole);
            QLayoutItem* label = form->itemAt(r, QFormLayout::LabelRole);
            auto* l = label ? qobject_cast<QLabel*>(label->widget()) : nullptr;
            if (l && field && field->layout() && in_layout(field->layout(), input) && names_something(l->text())) {
                *caption = plain_caption(l->text());
                return true;
            }
        }
    }
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        const int at = grid->indexOf(input);
        if (at >= 0) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(at, &row, &column, &rows, &columns);
            QStringList lines;
            for (int r = row; r < row + std::max(rows, 1); ++r)
                if (const QLabel* l = grid_label(grid, r, column); l && names_something(l->text()))
                    lines << plain_caption(l->text());
            lines.removeAll(QString());
            if (!lines.isEmpty()) {
                *caption = lines.join(QLatin1Char(' '));
                return true;
            }
        }
    }
    if (auto* box = qobject_cast<QBoxLayout*>(layout);
        box && (box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft)) {
        // A row of its own: the label right in front of the input.
        const int at = box->indexOf(input);
        for (int i = at - 1; i >= 0; --i)
            if (QWidget* w = box->itemAt(i)->widget()) {
                if (auto* l = qobject_cast<QLabel*>(w); l && names_something(l->text())) {
                    *caption = plain_caption(l->text());
                    return true;
                }
                break;
            }
    }
    for (int i = 0; i < layout->count(); ++i)
        if (row_label(layout->itemAt(i)->layout(), input, caption))
            return true;
    return false;
}

}  // namespace

QString row_caption(const QWidget* input)
{
    if (!input || !input->parentWidget())
        return {};
    auto* in = const_cast<QWidget*>(input);
    for (const QLabel* l : input->window()->findChildren<QLabel*>())
        if (l->buddy() == input)
            return plain_caption(l->text());
    for (QWidget* w = input->parentWidget(); w; w = w->parentWidget()) {
        if (QString caption; row_label(w->layout(), in, &caption))
            return caption;
        if (w->isWindow())
            break;
    }
    // An input without a label of its own is named by the group box around it.
    for (QWidget* w = input->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
        if (auto* box = qobject_cast<QGroupBox*>(w); box && !box->title().trimmed().isEmpty())
            return plain_caption(box->title());
    return {};
}

namespace {
// Each in the language it was told in: after a change of language it names nothing until the
// window tells it again.
QHash<QString, std::pair<int, QString>>& remembered_captions()
{
    static QHash<QString, std::pair<int, QString>> captions;
    return captions;
}
}  // namespace

void remember_value_caption(const QString& object, const QString& caption)
{
    if (!object.isEmpty() && !caption.trimmed().isEmpty())
        remembered_captions().insert(object.toLower(), {text_language(), caption.trimmed()});
}

QString value_name(const QString& object)
{
    // Objects that language texts name as a whole.
    static const struct {
        const char* object;
        int text;
    } k_named[] = {
        {"ioh_din", tx::digital_inputs_1459},
        {"emu_ctrl", tx::encoder_emulation_629},
        {"srvc_commiss_state", tx::commissioning_state_683},
        {"ftd_line_course_prog", tx::course_program_1736},
        {"srvc_device_serial_num", tx::serial_number_33},
        {"srvc_device_type", tx::device_type_1215},
        {"srvc_encoder_type", tx::encoder_type_1334},
        {"srvc_soft_main", tx::firmware_version_1213},
        {"seqc_homing_method", tx::homing_method_35},
        {"can_node_id_offset", tx::offset_node_numbers_2022},
        {"currc_i_max", tx::maximum_current_rms_value_653},
        {"currc_i_nom", tx::rated_current_rms_value_652},
        {"srvc_torque_const", tx::torque_constant_410},
        {"srvc_nenn_mot_speed", tx::rated_speed_1322},
        {"srvc_u_nenn_mot", tx::rated_voltage_1324},
        {"mmc_conf", tx::memory_card_configuration_2187},
        {"commh_ctrlenab_log", tx::controller_enable_logic_432},
        {"ioh_dout_data", tx::digital_outputs_216},
        {"posi_bus0_successor", tx::following_position_1501},
    };
    for (const auto& n : k_named)
        if (object.compare(QLatin1String(n.object), Qt::CaseInsensitive) == 0)
            return plain_caption(get_text(n.text));
    if (const OwnText* own = own_value_name(object))
        return own_text(*own);
    if (const auto it = remembered_captions().constFind(object.toLower());
        it != remembered_captions().cend() && it->first == text_language())
        return it->second;
    // The object table describes its objects in English only and by their internal names: a
    // value the program has no name for is named by its address, in the user's language.
    static const OwnText k_drive_value{"Antriebswert %1", "Drive value %1", "Valeur de l'entraînement %1"};
    TGlob* g = glob();
    if (g && g->commproc && g->commproc->commblock()) {
        tCommObject o;
        o.name = object;
        if (g->commproc->commblock()->get_by_name(o))
            return own_text(k_drive_value).arg(QStringLiteral("$%1").arg(o.adr, 4, 16, QLatin1Char('0')).toUpper());
    }
    return own_text(k_drive_value).arg(QString()).trimmed();
}

}  // namespace tvx

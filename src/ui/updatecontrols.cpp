#include "ui/updatecontrols.h"

#include "ui/numedit.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>
#include <climits>

namespace tvx {

// ---- TUpdateCheckbox ----

TUpdateCheckbox::TUpdateCheckbox(QWidget* parent) : QCheckBox(parent) { set_is_changed(true); }

TUpdateCheckbox::TUpdateCheckbox(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    set_is_changed(true);
}

void TUpdateCheckbox::set_WordWrap(bool wrap)
{
    m_word_wrap = wrap;
    QSizePolicy sp = sizePolicy();
    sp.setHeightForWidth(wrap);
    setSizePolicy(sp);
    updateGeometry();
    update();
}

QRect TUpdateCheckbox::text_rect(int width) const
{
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.rect = QRect(0, 0, width, height());
    return style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, this);
}

int TUpdateCheckbox::heightForWidth(int width) const
{
    if (!m_word_wrap)
        return QCheckBox::heightForWidth(width);
    const QRect tr = text_rect(width);
    const QRect needed = fontMetrics().boundingRect(QRect(0, 0, std::max(1, tr.width()), 100000),
                                                    Qt::TextWordWrap, text());
    return std::max(QCheckBox::sizeHint().height(), needed.height() + 4);
}

QSize TUpdateCheckbox::sizeHint() const
{
    const QSize s = QCheckBox::sizeHint();
    if (!m_word_wrap)
        return s;
    return {s.width(), heightForWidth(s.width())};
}

QSize TUpdateCheckbox::minimumSizeHint() const
{
    if (!m_word_wrap)
        return QCheckBox::minimumSizeHint();
    // Any width that leaves room for the box and a short word.
    const int w = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) + fontMetrics().averageCharWidth() * 8;
    return {w, heightForWidth(w)};
}

void TUpdateCheckbox::paintEvent(QPaintEvent* event)
{
    if (!m_word_wrap) {
        QCheckBox::paintEvent(event);
        return;
    }
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QString caption = opt.text;
    opt.text.clear();
    p.drawControl(QStyle::CE_CheckBox, opt);
    p.drawItemText(text_rect(width()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextShowMnemonic,
                   palette(), isEnabled(), caption, QPalette::WindowText);
}

// ---- TUpdateRadioButton ----

TUpdateRadioButton::TUpdateRadioButton(QWidget* parent) : QRadioButton(parent) { set_is_changed(true); }

TUpdateRadioButton::TUpdateRadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent)
{
    set_is_changed(true);
}

// ---- TUpdateRadioGroup ----

TUpdateRadioGroup::TUpdateRadioGroup(QWidget* parent) : TUpdateRadioGroup(QString(), parent) {}

TUpdateRadioGroup::TUpdateRadioGroup(const QString& title, QWidget* parent)
    : QGroupBox(title, parent), m_group(new QButtonGroup(this)), m_layout(new QGridLayout(this))
{
    m_group->setExclusive(true);
    // A click on the item already chosen chooses nothing: only a new choice is told.
    connect(m_group, &QButtonGroup::idPressed, this, [this](int) { m_chosen_at_press = ItemIndex(); });
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        if (id != m_chosen_at_press)
            emit itemClicked(id);
    });
    set_is_changed(true);
}

QRadioButton* TUpdateRadioGroup::button(int index) const
{
    return qobject_cast<QRadioButton*>(m_group->button(index));
}

int TUpdateRadioGroup::ItemIndex() const { return m_group->checkedId(); }

void TUpdateRadioGroup::set_ItemIndex(int index)
{
    if (index < -1 || index >= m_items.size())
        index = -1;
    if (index == ItemIndex())
        return;
    if (index < 0) {
        // An exclusive group will not uncheck its last button.
        m_group->setExclusive(false);
        if (QAbstractButton* b = m_group->checkedButton())
            b->setChecked(false);
        m_group->setExclusive(true);
        return;
    }
    m_group->button(index)->setChecked(true);
}

void TUpdateRadioGroup::set_Items(const QStringList& items)
{
    const int index = std::min(ItemIndex(), static_cast<int>(items.size()) - 1);
    m_items = items;
    rebuild();
    set_ItemIndex(index);
}

void TUpdateRadioGroup::set_Columns(int columns)
{
    m_columns = std::clamp(columns, 1, 16);
    const int index = ItemIndex();
    rebuild();
    set_ItemIndex(index);
}

void TUpdateRadioGroup::rebuild()
{
    for (QAbstractButton* b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    const int n = static_cast<int>(m_items.size());
    // Items run down the first column, then the next, as the platform's radio group has them.
    const int per_column = std::max(1, (n + m_columns - 1) / m_columns);
    for (int i = 0; i < n; ++i) {
        auto* b = new QRadioButton(m_items[i], this);
        m_group->addButton(b, i);
        m_layout->addWidget(b, i % per_column, i / per_column);
        // Shown now, not once control is back in the loop (the layout's way): a window that
        // measures itself right after new captions counts the group's new room.
        if (isVisible())
            b->show();
    }
}

// ---- TUpdateCombobox ----

TUpdateCombobox::TUpdateCombobox(QWidget* parent) : QComboBox(parent) { set_is_changed(true); }

void TUpdateCombobox::show_drive_value(const TInputValue& value)
{
    if (!value.is_text()) {
        setCurrentIndex(value.to_int());
        return;
    }
    const int index = findText(value.to_text());
    if (index >= 0)
        setCurrentIndex(index);
    else if (isEditable())
        setEditText(value.to_text());
}

// ---- TUpdateScrollbar ----

TUpdateScrollbar::TUpdateScrollbar(QWidget* parent) : TUpdateScrollbar(Qt::Horizontal, parent) {}

TUpdateScrollbar::TUpdateScrollbar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent)
{
    // An input like any other: Tab reaches it and the arrow keys move it, Right to the larger
    // value (a plain scroll bar takes no focus and turns the keys round for scrolling).
    setFocusPolicy(Qt::StrongFocus);
    setInvertedControls(false);
    setRange(0, 100);
    set_is_changed(true);
}

void TUpdateScrollbar::set_changed(bool changed)
{
    if (!changed)
        m_remembered = value();
    else
        m_remembered = m_remembered >= maximum() ? value() - 1 : value() + 1;
}

// ---- TUpdateSpinEdit ----

TUpdateSpinEdit::TUpdateSpinEdit(QWidget* parent) : QSpinBox(parent)
{
    // The limits are ours; the box itself takes any integer.
    setRange(INT_MIN, INT_MAX);
    // The value is what the user finished typing (Enter, leaving the box), never the number
    // of the digits typed so far: "1" on the way to "12" is no value to write.
    setKeyboardTracking(false);
    set_is_changed(true);
}

int TUpdateSpinEdit::check_value(int value) const
{
    if (m_max != m_min)
        return std::clamp(value, std::min(m_min, m_max), std::max(m_min, m_max));
    return value;
}

void TUpdateSpinEdit::set_Value(int value) { setValue(check_value(value)); }

std::pair<int, int> TUpdateSpinEdit::entry_range() const
{
    if (limited())
        return {std::min(m_min, m_max), std::max(m_min, m_max)};
    return {minimum(), maximum()};
}

int TUpdateSpinEdit::Value_Checked() const
{
    const int v = Value();
    if (v < m_min)
        return m_min;
    if (v > m_max)
        return m_max;
    return v;
}

void TUpdateSpinEdit::set_Value_Checked(int value)
{
    if (value > m_max)
        value = m_max;
    if (value < m_min)
        value = m_min;
    setValue(value);
}

bool TUpdateSpinEdit::typed(int& value) const
{
    const QString text = cleanText().trimmed();
    if (text == textFromValue(Value()))
        return false;
    bool ok = false;
    const qlonglong n = locale().toLongLong(text, &ok);
    if (!ok)
        return false;
    value = static_cast<int>(std::clamp<qlonglong>(n, INT_MIN, INT_MAX));
    return true;
}

bool TUpdateSpinEdit::take_entry()
{
    if (m_asking)
        return false;
    int v = 0;
    if (!typed(v)) {
        // Nothing typed, or no number: the value shows again.
        setValue(Value());
        return true;
    }
    const auto [lo, hi] = entry_range();
    if (v < lo || v > hi) {
        m_asking = true;
        const bool limit = numedit::ask_range_limit(this, v, lo, hi, 0);
        m_asking = false;
        if (!limit) {
            drop_entry();
            return false;
        }
        v = std::clamp(v, lo, hi);
    }
    setValue(v);
    return true;
}

void TUpdateSpinEdit::drop_entry()
{
    if (!m_asking)
        setValue(Value());
}

void TUpdateSpinEdit::stepBy(int steps)
{
    if (isReadOnly() || m_asking)
        return;
    int from = Value();
    if (typed(from) && (from < entry_range().first || from > entry_range().second)) {
        // Digits outside the limits are answered first; the step waits for the next key.
        take_entry();
        return;
    }
    const long long next = static_cast<long long>(from) + static_cast<long long>(steps) * singleStep();
    set_Value(static_cast<int>(std::clamp<long long>(next, INT_MIN, INT_MAX)));
    selectAll();
}

QAbstractSpinBox::StepEnabled TUpdateSpinEdit::stepEnabled() const
{
    return isReadOnly() ? StepNone : (StepUpEnabled | StepDownEnabled);
}

QValidator::State TUpdateSpinEdit::validate(QString& input, int& pos) const
{
    const QValidator::State state = QSpinBox::validate(input, pos);
    if (state != QValidator::Invalid)
        return state;
    QString digits = input;
    if (digits.startsWith(prefix()))
        digits.remove(0, prefix().size());
    if (!suffix().isEmpty() && digits.endsWith(suffix()))
        digits.chop(suffix().size());
    bool ok = false;
    locale().toLongLong(digits.trimmed(), &ok);
    return ok ? QValidator::Intermediate : state;
}

bool TUpdateSpinEdit::entry_pending() { return m_asking || (hasFocus() && cleanText() != textFromValue(value())); }

void TUpdateSpinEdit::keyPressEvent(QKeyEvent* event)
{
    // Enter takes the entry; it does not go on to the window.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!isReadOnly() && take_entry())
            selectAll();
        event->accept();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

void TUpdateSpinEdit::focusOutEvent(QFocusEvent* event)
{
    if (!numedit::leaves_control(event, this) || m_asking) {
        // A box or another window takes the focus (the range question among them): the digits
        // stay as typed, not yet a value.
        QWidget::focusOutEvent(event);
        if (QLineEdit* edit = lineEdit())
            QCoreApplication::sendEvent(edit, event);
        return;
    }
    if (!isReadOnly())
        take_entry();
    QSpinBox::focusOutEvent(event);
    const int v = Value();
    if (check_value(v) != v)
        set_Value(v);
}

// ---- TUpdateSpeedButton ----

TUpdateSpeedButton::TUpdateSpeedButton(QWidget* parent) : QToolButton(parent)
{
    // Connected first, so it runs before any handler a dialog connects.
    connect(this, &QAbstractButton::clicked, this, [this] { m_changed = true; });
    set_is_changed(true);
}

// ---- TUpdateEdit ----

TUpdateEdit::TUpdateEdit(QWidget* parent) : QLineEdit(parent)
{
    // A dropped text would change the edit without a key, so neither the font nor the flag
    // would tell.
    setAcceptDrops(false);
    set_is_changed(false);
}

void TUpdateEdit::set_text(const QString& text)
{
    setText(text);
    numedit::set_bold(this, true);
}

QString TUpdateEdit::Version() const { return QStringLiteral("TUpdateEdit V 1.0"); }

void TUpdateEdit::keyPressEvent(QKeyEvent* event)
{
    numedit::set_bold(this, false);
    const QChar ch = numedit::typed_char(event);
    if (ch == QChar(13) || ch == QChar(10)) {
        // Enter confirms the entry; it never reaches the text nor the dialog's default button.
        m_changed = true;
        numedit::set_bold(this, true);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TUpdateEdit::commit_entry()
{
    if (!numedit::font_style_empty(this))
        return;
    m_changed = true;
    numedit::set_bold(this, true);
}

void TUpdateEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (!numedit::leaves_control(event, this))
        return;
    if (numedit::font_style_empty(this))
        m_changed = true;
}

}  // namespace tvx

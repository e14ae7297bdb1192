// The layers of src/ point one way: platform <- core <- comm <- ui <- the dialog folders <- app
// (and main.cpp on top). No include and no library link may point up, a dialog folder never
// reaches into another one, and the layers below the dialog framework (platform without its
// widgets part, core, comm) use no widgets. The widgets part of the platform sits beside
// it, for ui and above.
#include "support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>

#include <vector>

namespace tvx::test {
namespace {

// Checks a source tree for includes and library links that go against a one-way order of layers.
// Paths, include names and CMake target names are each turned into a Place, and may_use decides
// whether one Place may depend on another. check_includes and check_links do this for the text of
// one file and return a Violation for each refused pair; check_tree runs them over the files on
// disk. The first test applies this to the real tree, while the others feed short made-up lines to
// the two checkers to test the rules themselves. A name that is not recognised gets Layer::none
// and is never refused.
enum class Layer { none, platform, platform_widgets, core, comm, ui, dialog, app, main };

// Where a file, an include or a library sits; `folder` tells the dialog folders apart.
struct Place {
    Layer layer = Layer::none;
    QString folder;
};

const QStringList k_dialog_folders = {"connection", "setup", "diag", "positioning", "io", "zuba"};

// Matches whole names only, so an unknown folder gives the default Place and takes part in no
// check. A new folder below src/ therefore needs an entry here, or in k_dialog_folders, before its
// files and the includes of its headers are judged. The dialog folders share one layer and differ
// only in `folder`.
Place place_of_folder(const QString& folder)
{
    if (folder == "platform")
        return {Layer::platform, folder};
    if (folder == "platform/widgets")
        return {Layer::platform_widgets, folder};
    if (folder == "core")
        return {Layer::core, folder};
    if (folder == "comm")
        return {Layer::comm, folder};
    if (folder == "ui")
        return {Layer::ui, folder};
    if (k_dialog_folders.contains(folder))
        return {Layer::dialog, folder};
    if (folder == "app")
        return {Layer::app, folder};
    return {};
}

// A source file by its path below src/ ("core/glob.cpp", "main.cpp").
Place place_of_source(const QString& path)
{
    if (path == "main.cpp")
        return {Layer::main, "main"};
    // Must come before the general case: the first section of
    // "platform/widgets/qtmessageservice.h" is just "platform", which would put the widgets part
    // in the lowest layer and open it to core and comm.
    if (path.startsWith("platform/widgets/"))
        return place_of_folder("platform/widgets");
    // Only the first folder counts: "core/glob.cpp" gives "core". A path without a slash comes
    // back whole, so "CMakeLists.txt" matches no folder and has no place.
    return place_of_folder(path.section('/', 0, 0));
}

// A quoted include ("ui/tasklist.h"); a name without a folder is local and sits nowhere.
Place place_of_include(const QString& include)
{
    // Has to run before place_of_source, which would take a bare "main.cpp" for the top layer and
    // refuse it to every layer below; the last row of IncludesFollowTheLayers depends on this.
    if (!include.contains('/'))
        return {};
    return place_of_source(include);
}

// A library by its target name.
Place place_of_library(const QString& target)
{
    // Needs its own case, because cutting off the prefix below would leave "platform_widgets",
    // while the folder is spelled "platform/widgets".
    if (target == "tvx_platform_widgets")
        return place_of_folder("platform/widgets");
    // Qt's two widget libraries count as the widgets part of the platform, so linking them
    // directly obeys the same rule as linking tvx_platform_widgets. Other Qt targets, such as
    // Qt6::Gui, end without a place and are free to all.
    if (target == "Qt6::Widgets" || target == "Qt6::PrintSupport")
        return {Layer::platform_widgets, target};
    // "tvx_core" becomes "core". A target whose remainder is no folder, like tvx_text_numbers,
    // gets no place and may be linked from anywhere.
    if (target.startsWith("tvx_"))
        return place_of_folder(target.mid(4));
    return {};
}

// Gives the height of a layer in the one-way order. platform_widgets stands beside that order and
// gets -1 like none; may_use must deal with both before it compares ranks, since -1 as a target
// would pass for every layer.
int rank(Layer layer)
{
    switch (layer) {
    case Layer::platform: return 0;
    case Layer::core: return 1;
    case Layer::comm: return 2;
    case Layer::ui: return 3;
    case Layer::dialog: return 4;
    case Layer::app: return 5;
    case Layer::main: return 6;
    default: return -1;
    }
}

// The special cases come first and the plain comparison of ranks last, so the order of the tests
// matters.
bool may_use(const Place& from, const Place& to)
{
    if (to.layer == Layer::none || from.layer == Layer::none)
        return true;
    // The widgets part may use itself and the platform, nothing else; even core, low in the order,
    // is refused to it.
    if (from.layer == Layer::platform_widgets)
        return to.layer == Layer::platform || to.layer == Layer::platform_widgets;
    // From ui (rank 3) upwards widgets are allowed; platform, core and comm (0 to 2) are turned
    // away.
    if (to.layer == Layer::platform_widgets)
        return rank(from.layer) >= rank(Layer::ui);
    // Two dialog folders have the same rank, so the comparison below would let setup include
    // positioning. Only the folder name keeps them apart.
    if (from.layer == Layer::dialog && to.layer == Layer::dialog)
        return from.folder == to.folder;
    // Equal ranks pass, so a layer may use itself, and layers may be skipped on the way down: ui
    // (3) may use platform (0), but core (1) may not use comm (2).
    return rank(to.layer) <= rank(from.layer);
}

QString layer_name(const Place& p) { return p.folder.isEmpty() ? QString("?") : p.folder; }

// The headers of Qt's widget modules, by the names an include gives them.
QSet<QString> widget_headers()
{
    // The names come from the header folders of the installed Qt, so no list has to be kept here.
    // Each header is entered twice, as "QWidget" and as "QtWidgets/QWidget", since an include may
    // use either form; the module name alone is a valid include as well.
    QSet<QString> names;
    const QString root = QLibraryInfo::path(QLibraryInfo::HeadersPath);
    for (const char* module : {"QtWidgets", "QtPrintSupport"}) {
        names << module;
        const QDir dir(root + '/' + module);
        for (const QString& f : dir.entryList(QDir::Files))
            names << f << QString(module) + '/' + f;
    }
    return names;
}

struct Violation {
    QString where;
    QString what;
};

std::vector<Violation> check_includes(const QString& path, const QString& content, const QSet<QString>& widgets)
{
    // MultilineOption lets ^ match at each line start, not just at the start of the text. Blanks
    // are allowed before and after the #. The first capture is the opening bracket, which decides
    // below how the name is judged; the second is the name.
    static const QRegularExpression include_re(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])",
                                               QRegularExpression::MultilineOption);
    const Place from = place_of_source(path);
    std::vector<Violation> found;
    for (auto it = include_re.globalMatch(content); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString where = QString("src/%1:%2").arg(path).arg(content.left(m.capturedStart()).count('\n') + 1);
        const QString name = m.captured(2);
        if (m.captured(1) == "<") {
            // An include in angle brackets is judged only if it names a widget header; the rest,
            // such as <vector> or <QString>, pass unseen. With an empty `widgets` set this branch
            // reports nothing.
            if (widgets.contains(name) && !may_use(from, {Layer::platform_widgets, "widgets"}))
                found.push_back({where, QString("includes the widget header <%1>; %2 uses no widgets")
                                            .arg(name, layer_name(from))});
            continue;
        }
        const Place to = place_of_include(name);
        if (!may_use(from, to))
            found.push_back(
                {where, QString("includes \"%1\": %2 may not reach %3").arg(name, layer_name(from), layer_name(to))});
    }
    return found;
}

std::vector<Violation> check_links(const QString& path, const QString& content)
{
    // tvx_folder_library(name DEPS ...) and target_link_libraries(name [PUBLIC|PRIVATE] ...)
    static const QRegularExpression link_re(R"(\b(tvx_folder_library|target_link_libraries)\s*\(([^)]*)\))");
    std::vector<Violation> found;
    for (auto it = link_re.globalMatch(content); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Splitting at any white space also handles argument lists spread over several lines.
        // Keywords such as DEPS or PRIVATE stay in the list and do no harm, as they have no place
        // and may_use lets them through.
        QStringList words = m.captured(2).split(QRegularExpression(R"(\s+)"), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const QString target = words.takeFirst();
        const Place from = place_of_library(target);
        for (const QString& dep : words) {
            const Place to = place_of_library(dep);
            if (!may_use(from, to))
                found.push_back({QString("src/%1").arg(path),
                                 QString("%1 links %2: %3 may not reach %4")
                                     .arg(target, dep, layer_name(from), layer_name(to))});
        }
    }
    return found;
}

std::vector<Violation> check_tree(const QString& src)
{
    // Built once for the whole walk, as it lists Qt's header folders on disk.
    const QSet<QString> widgets = widget_headers();
    std::vector<Violation> found;
    const QDir root(src);
    for (QDirIterator it(src, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString file = it.next();
        // The checkers expect paths relative to src/, since place_of_source reads the layer from
        // the first folder of the path.
        const QString path = root.relativeFilePath(file);
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString content = QString::fromUtf8(f.readAll());
        std::vector<Violation> v;
        if (path.endsWith(".cpp") || path.endsWith(".h"))
            v = check_includes(path, content, widgets);
        else if (path.endsWith("CMakeLists.txt"))
            v = check_links(path, content);
        found.insert(found.end(), v.begin(), v.end());
    }
    return found;
}

TEST(Layers, NoIncludeNorLinkOfTheSourceTreePointsUp)
{
    // ADD_FAILURE does not end the test, so one run lists all violations found instead of stopping
    // at the first.
    const std::vector<Violation> found = check_tree(QString(TVX_SOURCE_DIR) + "/src");
    for (const Violation& v : found)
        ADD_FAILURE() << v.where.toStdString() << ": " << v.what.toStdString();
}

TEST(Layers, IncludesFollowTheLayers)
{
    const struct {
        const char* file;
        const char* include;
        bool allowed;
    } cases[] = {
        {"core/glob.cpp", "platform/tickclock.h", true},
        {"core/glob.cpp", "core/textnumbers.h", true},
        {"core/glob.cpp", "comm/commproc.h", false},
        {"platform/datafolder.cpp", "core/glob.h", false},
        {"comm/commproc.cpp", "ui/tasklist.h", false},
        {"comm/commproc.cpp", "platform/widgets/qtmessageservice.h", false},
        {"ui/tasklist.cpp", "platform/widgets/qtmessageservice.h", true},
        {"ui/tasklist.cpp", "setup/p_units_dlg.h", false},
        {"platform/widgets/qtmessageservice.cpp", "platform/messageservice.h", true},
        {"platform/widgets/qtmessageservice.cpp", "core/glob.h", false},
        {"setup/p_units_dlg.cpp", "ui/openers.h", true},
        {"setup/p_units_dlg.cpp", "setup/limitsdlg.h", true},
        {"setup/p_units_dlg.cpp", "positioning/dauertest.h", false},
        {"connection/transfer.cpp", "app/testbed.h", false},
        {"app/dialogfolders.cpp", "setup/setupopeners.h", true},
        {"app/testbed.cpp", "platform/widgets/qtmessageservice.h", true},
        {"main.cpp", "app/testbed.h", true},
        {"app/testbed.cpp", "main.cpp", true},  // no folder: a local name
    };
    // Each row becomes a file of a single quoted include, so an empty result means that this one
    // include is allowed. The widget set can stay empty because only includes in angle brackets
    // consult it.
    for (const auto& c : cases) {
        const QString line = QString("#include \"%1\"\n").arg(c.include);
        EXPECT_EQ(check_includes(c.file, line, {}).empty(), c.allowed) << c.file << " -> " << c.include;
    }
}

TEST(Layers, OnlyTheDialogFrameworkAndAboveUseWidgets)
{
    const QSet<QString> widgets = widget_headers();
    ASSERT_TRUE(widgets.contains("QWidget")) << "Qt's widget headers not found";
    const struct {
        const char* file;
        const char* include;
        bool allowed;
    } cases[] = {
        {"core/msgdlg.cpp", "QWidget", false},
        {"core/msgdlg.cpp", "QtWidgets/QDialog", false},
        {"comm/commproc.cpp", "QtWidgets", false},
        {"comm/commproc.cpp", "QPrinter", false},
        {"platform/desktop.cpp", "QMessageBox", false},
        {"platform/desktop.cpp", "QDesktopServices", true},
        {"core/glob.cpp", "QGuiApplication", true},
        {"core/glob.cpp", "QAction", true},
        {"platform/widgets/qtmessageservice.cpp", "QMessageBox", true},
        {"ui/tasklist.cpp", "QMdiArea", true},
        {"setup/p_units_dlg.cpp", "QTabWidget", true},
    };
    for (const auto& c : cases) {
        // The extra blanks around the # make sure the pattern accepts indented directives too.
        const QString line = QString("  #  include <%1>\n").arg(c.include);
        EXPECT_EQ(check_includes(c.file, line, widgets).empty(), c.allowed) << c.file << " -> <" << c.include << ">";
    }
    // Where an include that points up is.
    const std::vector<Violation> v =
        check_includes("comm/serial.cpp", "// serial port\n#include <QString>\n#include <QLabel>\n", widgets);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].where, "src/comm/serial.cpp:3");
}

TEST(Layers, LibraryLinksFollowTheLayers)
{
    // The counts follow from single pairs. In the tvx_comm row core is fine, while
    // tvx_platform_widgets and Qt6::Widgets are each refused to comm, which makes 2. tvx_setup may
    // link tvx_ui but not tvx_diag, another dialog folder, which makes 1.
    const struct {
        const char* cmake;
        int violations;
    } cases[] = {
        {"tvx_folder_library(tvx_core DEPS tvx_platform tvx_text_numbers PkgConfig::SODIUM)", 0},
        {"tvx_folder_library(tvx_core DEPS tvx_comm tvx_platform)", 1},
        {"tvx_folder_library(tvx_comm DEPS tvx_core tvx_platform_widgets Qt6::Widgets)", 2},
        {"tvx_folder_library(tvx_platform DEPS Qt6::Core Qt6::Gui Qt6::PrintSupport)", 1},
        {"tvx_folder_library(tvx_ui DEPS tvx_comm tvx_core tvx_platform_widgets tvx_platform)", 0},
        {"tvx_folder_library(tvx_setup DEPS tvx_ui tvx_diag)", 1},
        {"tvx_folder_library(tvx_app DEPS tvx_connection tvx_setup tvx_diag tvx_ui)", 0},
        {"tvx_folder_library(tvx_platform_widgets DEPS tvx_platform Qt6::Widgets Qt6::PrintSupport)", 0},
        {"target_link_libraries(tvx_connection PRIVATE\n  tvx_app)", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check_links("x/CMakeLists.txt", c.cmake).size(), static_cast<std::size_t>(c.violations)) << c.cmake;
}

}  // namespace
}  // namespace tvx::test

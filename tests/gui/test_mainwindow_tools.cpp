// The operator's tools on the main page, driven with real keys and the
// context menus against a scripted site on 127.0.0.1: find, export, copy,
// the tracking link, the hidden rate columns and the Statistics window.
#include "support/QtPrinters.h"
#include "support/WindowFixture.h"
#include "tracking/StatisticsView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace tftest;

namespace
{

struct ToolsWindow : TMainWindowTest {
    TDataFolder Exports;
    // Zoë's name has a quote and a letter beyond ASCII; "x" is no number.
    QByteArray AffiliatesReply = "\"7\",\"Zed\",\"z1\",\"1\",\"2\",\"3\",\"4\"^"
                                 "\"5\",\"Ann\",\"a1\",\"10\",\"20\",\"x\",\"40\"^"
                                 "\"9\",\"Zoë \"Z\" Smith\",\"zoë 1\",\"5\",\"30\",\"200\",\"150\"^"
                                 "\"3\",\"Bob\",\"b-ann\",\"2\",\"8\",\"40\",\"30\"^OK";
    QString SiteUrl;
    int DelayMs = 0;

    void SetUp() override
    {
        Site.SetHandler([this](const THttpRequest& r) {
            if (r.Method == "GET")
                return THttpAnswer::Text({}, 404);
            const QByteArray action = FormField(r, "action");
            THttpAnswer answer =
                THttpAnswer::Text(action == "3"   ? AffiliatesReply
                                  : action == "4" ? QByteArray("\"91\",\"Ann\",\"order-1\"^OK")
                                                  : QByteArray("OK"));
            answer.DelayMs = action == "4" ? DelayMs : 0;
            return answer;
        });
        // The operator protects the script's folder with a user and password.
        SiteUrl = QStringLiteral("http://op:s3cret@127.0.0.1:%1/site").arg(Site.Port());
        PointSettingsAtSite(SiteUrl);
    }
    void Open()
    {
        TMainWindowTest::Open();
        QApplication::setActiveWindow(Window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    }
    QTableView* Pages() { return Control<QTableView>("lvwPages"); }
    QString Text(const char* label) { return Control<QLabel>(label)->text(); }
    QStringList Names()
    {
        QStringList out;
        for (int r = 0; r < Pages()->model()->rowCount(); ++r)
            out << Pages()->model()->index(r, 0).data().toString();
        return out;
    }
    QStringList Labels()
    {
        return {Text("lblTotalHits"), Text("lblOTOSales"), Text("lblSubscribers"), Text("lblVisitors"),
                Text("lblUniqueHits")};
    }
    // A key as the operator types it, to whatever has the focus.
    void Key(int key, Qt::KeyboardModifiers mods = {})
    {
        // A message box that has closed leaves no active window behind on
        // the offscreen platform; a user's window manager would give it back.
        QApplication::setActiveWindow(Window.get());
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, Qt::Key(key), mods);
    }
    void Settle(int ms = 150)
    {
        WaitFor([] { return false; }, ms);
    }
    // Right click on a row (which selects it when it was not), then the
    // menu entry called Entry.
    void ContextMenu(QTableView* view, int row, const QString& Entry)
    {
        const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
        QTest::mousePress(view->viewport(), Qt::RightButton, {}, at);
        bool chosen = false;
        QTimer::singleShot(50, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr) << "no menu";
            for (QAction* a : menu->actions())
                if (a->text() == Entry) {
                    ASSERT_TRUE(a->isEnabled()) << Entry.toStdString();
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                    chosen = true;
                    return;
                }
            menu->close();
        });
        // What the window system sends after a right press.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
        QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, at);
        EXPECT_TRUE(chosen) << "no menu entry " << Entry.toStdString();
    }
    // The save dialog answered as a user does: the file name typed, Enter.
    static std::function<void(QWidget*)> SaveAs(const QString& Path, QString* Proposed = nullptr)
    {
        return [Path, Proposed](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            if (Proposed)
                *Proposed = dialog->directory().filePath(name->text());
            name->setText(Path);
            QTest::keyClick(name, Qt::Key_Return);
        };
    }
    QByteArray ReadFile(const QString& Path)
    {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
};

TEST_F(ToolsWindow, FindShowsMatchingRowsTheirTotalsAndDeleteSendsOnlyThem)
{
    Open();
    const QStringList unfiltered = Labels();
    EXPECT_EQ(unfiltered[0], "Total: 4 affiliate(s)");

    Pages()->setFocus();
    Key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), Control<QLineEdit>("edtFind"));
    EXPECT_EQ(Control<QLineEdit>("edtFind")->placeholderText(), "Find affiliate");
    QTest::keyClicks(QApplication::focusWidget(), "ANN");
    // Ann by name, Bob by his link id "b-ann".
    EXPECT_EQ(Names(), QStringList({"Ann", "Bob"}));
    EXPECT_EQ(Labels(), QStringList({"Shown: 2 of 4 affiliate(s)", "OTO Sales: 12", "Subscribers: 28",
                                     "Visitors: 40", "Unique Hits: 70"}));

    // A header click sorts what is shown and keeps the find text.
    QHeaderView* header = Pages()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 20, header->height() / 2));
    EXPECT_EQ(Names().size(), 2);

    // Select All and Delete from the keyboard act on the shown rows only.
    const int before = int(Site.Requests().size());
    Pages()->setFocus();
    Key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return Site.Requests().size() == before + 1; }));
    // Ann before Bob: the ids go in the order of names, whatever the sort.
    EXPECT_EQ(FormField(Site.Requests().last(), "reftype"), "5,3");
    TModalPilot pilot;
    pilot.Answer(QMessageBox::Ok);
    Key(Qt::Key_Delete);
    ASSERT_TRUE(WaitFor([&] { return Site.Requests().size() >= before + 3; }));
    EXPECT_EQ(pilot.Messages, QStringList{"Are you sure do you want to delete the selected items?"});
    const QByteArray ids = FormField(Site.Requests()[before + 1], "deleteids");
    EXPECT_TRUE(ids == "5,3" || ids == "3,5") << ids.toStdString();

    // The reload after the deletion is filtered too; Esc in the field
    // shows every row and the labels exactly as the lists wrote them.
    EXPECT_TRUE(Text("lblTotalHits").startsWith("Shown: 2 of 4"));
    Control<QLineEdit>("edtFind")->setFocus();
    Key(Qt::Key_Escape);
    EXPECT_TRUE(Control<QLineEdit>("edtFind")->text().isEmpty());
    EXPECT_EQ(Names().size(), 4);
    EXPECT_EQ(Labels(), QStringList({"Total: 4 affiliate(s)", "OTO Sales: 18", "Subscribers: 60",
                                     "Visitors: 243", "Unique Hits: 224"}));
    EXPECT_TRUE(pilot.Unexpected.isEmpty());
}

TEST_F(ToolsWindow, ExportWritesTheShownRowsAsUtf8CsvWhereTheOperatorSaysAndSaysWhenItCannot)
{
    Open();
    Control<QLineEdit>("edtFind")->setText("z");
    TModalPilot pilot;
    QString proposed;
    const QString path = Exports.File("mine.csv");
    pilot.Handle(SaveAs(path, &proposed));
    Pages()->setFocus();
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(proposed.endsWith("/affiliates.csv")) << proposed.toStdString();
    EXPECT_EQ(ReadFile(path),
              QByteArray("Affiliate Name,Affiliate Id,OTO Sales,Subscribers,Visitors,Unique Hits\r\n"
                         "Zed,z1,1,2,3,4\r\n"
                         "\"Zoë \"\"Z\"\" Smith\",zoë 1,5,30,200,150\r\n"));

    // The sales list from its menu; the dialog starts where the operator
    // saved last. A folder that is not there: a message naming the file.
    Control<QLineEdit>("edtFind")->clear();
    auto* sales = Control<QTableView>("lvwReferers");
    Pages()->selectRow(0);
    ASSERT_TRUE(WaitFor([&] { return sales->model()->rowCount() == 1; }));
    const QString bad = Exports.File("gone/sales.csv");
    pilot.Handle(SaveAs(bad, &proposed));
    pilot.Answer(QMessageBox::Ok);
    ContextMenu(sales, 0, "Export…");
    EXPECT_EQ(proposed, Exports.File("sales.csv"));
    ASSERT_EQ(pilot.Messages.size(), 1);
    EXPECT_TRUE(pilot.Messages[0].contains(bad)) << pilot.Messages[0].toStdString();
    EXPECT_TRUE(pilot.Unexpected.isEmpty());
}

TEST_F(ToolsWindow, CopyPutsTheRowsAndTheLinkWithoutCredentialsOnTheClipboard)
{
    Open();
    Pages()->selectRow(3); // Zoë
    Pages()->setFocus();
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "Affiliate Name\tAffiliate Id\tOTO Sales\tSubscribers\tVisitors\tUnique Hits\n"
              "Zoë \"Z\" Smith\tzoë 1\t5\t30\t200\t150\n");

    ContextMenu(Pages(), 3, "Copy tracking link");
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("http://127.0.0.1:%1/site/track.php?affid=zo%C3%AB%201").arg(Site.Port()));

    // A link needs exactly one affiliate.
    Pages()->selectAll();
    Settle();
    QTimer::singleShot(50, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) {
            if (a->text() == "Copy tracking link") {
                EXPECT_FALSE(a->isEnabled());
            }
        }
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                            Pages()->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(Pages()->viewport(), &event);
}

TEST(TrackingLink, DropsOnlyTheUserAndPasswordOfTheSiteAddress)
{
    EXPECT_EQ(TfrmMain::TrackingLink("https://op:p@ss@example.com:8443/t", "a&b=c"),
              "https://example.com:8443/t/track.php?affid=a%26b%3Dc");
    // Written as it stands otherwise, less its closing slash, as the help
    // text shows it; an @ in the path is not a user name.
    EXPECT_EQ(TfrmMain::TrackingLink("http://Example.com/x@y/", "id"),
              "http://Example.com/x@y/track.php?affid=id");
    EXPECT_EQ(TfrmMain::TrackingLink("user@host/t", "id"), "host/t/track.php?affid=id");
}

TEST_F(ToolsWindow, DeleteFromTheMenuWaitsForTheSalesThatTheRightClickLoads)
{
    Open();
    DelayMs = 400; // the sales reload of the right click's selection is slow
    TModalPilot pilot;
    pilot.Answer(QMessageBox::Ok);
    const int before = int(Site.Requests().size());
    ContextMenu(Pages(), 1, "Delete…"); // Bob, not selected before
    ASSERT_TRUE(WaitFor([&] { return Site.Requests().size() >= before + 3; }));
    QList<QByteArray> actions;
    for (int i = before; i < Site.Requests().size(); ++i)
        actions << FormField(Site.Requests()[i], "action");
    EXPECT_EQ(actions.mid(0, 3), (QList<QByteArray>{"4", "2", "3"}));
    EXPECT_EQ(FormField(Site.Requests()[before + 1], "deleteids"), "3");
    EXPECT_TRUE(pilot.Unexpected.isEmpty());
}

TEST_F(ToolsWindow, RefreshKeyReloadsTheFocusedListAndNothingWhileARequestRuns)
{
    Open();
    auto* sales = Control<QTableView>("lvwReferers");
    int before = int(Site.Requests().size());
    sales->setFocus();
    Key(Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return Site.Requests().size() == before + 2; }));
    EXPECT_EQ(FormField(Site.Requests()[before], "action"), "1");
    EXPECT_EQ(FormField(Site.Requests()[before + 1], "action"), "4");

    // The affiliates' Refresh; then a slow sales load still running when
    // F5 and Delete come: neither sends anything.
    before = int(Site.Requests().size());
    Pages()->setFocus();
    Key(Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return Site.Requests().size() == before + 3; }));
    EXPECT_EQ(FormField(Site.Requests()[before + 2], "action"), "3");
    DelayMs = 600;
    before = int(Site.Requests().size());
    // The keys come while the sales request waits for its reply (inside
    // the loop that waits for it, as a user's keys would).
    bool pressed = false;
    QObject::connect(&Site, &THttpPeer::RequestReceived, &Site, [&](int) {
        QTimer::singleShot(50, [&] {
            ASSERT_TRUE(RequestRunning(*Window));
            Key(Qt::Key_F5);
            Key(Qt::Key_Delete);
            pressed = true;
        });
    });
    Pages()->selectRow(0);
    ASSERT_TRUE(WaitFor([&] { return pressed; }));
    Settle(300);
    EXPECT_EQ(Site.Requests().size(), before + 1);
}

TEST_F(ToolsWindow, RateColumnsAreHiddenUntilTheHeaderMenuShowsThem)
{
    Open();
    QHeaderView* header = Pages()->horizontalHeader();
    EXPECT_TRUE(header->isSectionHidden(6));
    EXPECT_TRUE(header->isSectionHidden(7));
    QList<int> widths;
    for (int c = 0; c < 6; ++c)
        widths << header->sectionSize(c);
    EXPECT_EQ(widths, (QList<int>{200, 110, 110, 110, 110, 110}));

    const auto toggle = [&](const QString& Column, QStringList* Offered = nullptr) {
        QTimer::singleShot(50, [&, Column, Offered] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* a : menu->actions()) {
                if (Offered)
                    *Offered << a->text();
                if (a->text() == Column)
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            }
        });
        const QPoint at(header->sectionViewportPosition(1) + 10, header->height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, header->mapToGlobal(at));
        QApplication::sendEvent(header->viewport(), &event);
    };
    QStringList offered;
    toggle("Sale %", &offered);
    EXPECT_EQ(offered, QStringList({"Affiliate Id", "OTO Sales", "Subscribers", "Visitors", "Unique Hits",
                                    "Subscribe %", "Sale %"}));
    ASSERT_FALSE(header->isSectionHidden(7));
    toggle("Affiliate Id");
    EXPECT_TRUE(header->isSectionHidden(1));

    // Sale %: Ann has no visitor count, Zoë 5 of 200, Bob 2 of 40, Zed 1 of 3.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(7) + 10, header->height() / 2));
    QStringList rates;
    for (int r = 0; r < 4; ++r)
        rates << Pages()->model()->index(r, 7).data().toString();
    const bool ascending = header->sortIndicatorOrder() == Qt::AscendingOrder;
    EXPECT_EQ(rates,
              ascending ? QStringList({"", "2.5", "5.0", "33.3"}) : QStringList({"33.3", "5.0", "2.5", ""}));

    // The export follows what is shown.
    TModalPilot pilot;
    const QString path = Exports.File("cols.csv");
    pilot.Handle(SaveAs(path));
    Pages()->setFocus();
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(
        ReadFile(path).startsWith("Affiliate Name,OTO Sales,Subscribers,Visitors,Unique Hits,Sale %\r\n"));
}

TEST_F(ToolsWindow, StatisticsShowTheTotalsOfTheChosenAffiliatesAndSaveAPng)
{
    Open();
    TModalPilot pilot;
    TAffiliateStatistics seen;
    QImage saved;
    const QString png = Exports.File("funnel.png");
    pilot.Handle([&](QWidget* modal) {
        auto* view = modal->findChild<TStatisticsView*>();
        ASSERT_NE(view, nullptr);
        seen = view->Statistics();
        modal->findChild<QPushButton*>("btnSavePng")->click();
    });
    pilot.Handle(SaveAs(png));
    // Once the picture is written, close the window.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QFile::exists(png))
            if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                if (w->objectName() == "frmStatistics")
                    w->findChild<QPushButton*>("btnClose")->click();
    });
    closer.start(20);

    // Nothing selected: every affiliate, the same numbers as the totals.
    QTimer::singleShot(50, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            if (a->text() == "Statistics…")
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    });
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                            Pages()->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(Pages()->viewport(), &event);
    EXPECT_EQ(seen.Affiliates, 4);
    EXPECT_EQ("OTO Sales: " + QString::number(seen.OtoSales), Text("lblOTOSales"));
    EXPECT_EQ("Visitors: " + QString::number(seen.Visitors), Text("lblVisitors")); // "x" adds nothing
    EXPECT_EQ("Unique Hits: " + QString::number(seen.UniqueHits), Text("lblUniqueHits"));
    ASSERT_EQ(seen.Top.size(), 4);
    EXPECT_EQ(seen.Top[0].Name, "Ann");
    EXPECT_EQ(seen.Top[1].Name, "Zoë \"Z\" Smith");
    ASSERT_TRUE(saved.load(png, "PNG"));
    EXPECT_GT(saved.width(), 300);
    EXPECT_TRUE(pilot.Unexpected.isEmpty());
}

} // namespace

/*
 * Builds the main window and brings it to the point where drawing can start. The constructor makes
 * the panels, the menu, two timers and the save dialog, ties their events to handlers, then runs
 * FormCreate, which sets the starting state and view. Painting waits for the timers: Timer2 ticks
 * once, makes the palette and turns on Timer1, whose ticks go to Timer1Timer. StartAt replaces the
 * default view and settings, and needs the tool window to exist by then.
 */
#include "app/unit1.h"

#include <QApplication>
#include <QIcon>

#include "colour/settings_table.h"
#include "platform/error_box.h"
#include "platform/fonts.h"
#include "platform/screen.h"
#include "tools/unit2.h"

TForm1* Form1 = nullptr;

namespace {

constexpr int kClientWidth = 200;
constexpr int kClientHeight = 249;
constexpr int kSplitterHeight = 3;
constexpr int kLabelPanelHeight = 48;
constexpr int kPictureSize = 200;

// Takes a capital letter only: Qt's key codes for A to Z are the ASCII codes of the capitals, so
// 'S' casts to Qt::Key_S.
QKeySequence Ctrl(char letter) {
    return QKeySequence(QKeyCombination(Qt::ControlModifier, static_cast<Qt::Key>(letter)));
}

// A submenu of one setting's choices, none checked yet.
MenuItem* AddChoices(MenuItem* menu, const QString& caption, const SettingChoices& choices) {
    // An item's position is its choice's index in the table. WireEvents and FormCreate count on
    // this order.
    MenuItem* submenu = menu->AddSubmenu(caption);
    for (int i = 0; i < choices.Count(); ++i) {
        submenu->AddItem(QString::fromStdString(choices.Label(i)))->SetChecked(false);
    }
    return submenu;
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), Ahead(std::make_unique<RowsAhead>()) {
    // Ticks run by hand (tests) wait for their rows; the timer's ticks never do.
    Ahead->SetWaitForRows(Timer::TicksByHand());
    Form1 = this;
    setWindowTitle(QStringLiteral("Mirokan"));
    setWindowIcon(QIcon(QStringLiteral(":/resources/MAINICON.ico")));
    // CustomizeWindowHint drops the default buttons, so the window has just those named here:
    // minimise and close, but no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(GothicFont(12));
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);

    BuildLayout();
    BuildMenu();
    // Neither timer is enabled here: FormCreate starts Timer2, and Timer2's tick starts Timer1.
    Timer1 = new Timer(this, 1);
    Timer1->OnTimer = [this] { Timer1Timer(); };
    Timer2 = new Timer(this, 100);
    Timer2->OnTimer = [this] { Timer2Timer(); };
    SaveDialog1 = new SaveDialog(this);
    SaveDialog1->DefaultExt = QStringLiteral("BMP");
    SaveDialog1->FilterDescription = QStringLiteral("ビットマップファイル");
    SaveDialog1->FilterPattern = QStringLiteral("*.BMP");
    SaveDialog1->FileName = QStringLiteral("Miro.bmp");
    // A name typed with the PNG filter is a PNG unless it ends in .bmp.
    SaveDialog1->MoreFilters = {{QStringLiteral("PNG"), QStringLiteral("png"),
                                 {QStringLiteral("png"), QStringLiteral("bmp")}}};
    WireEvents();  // after every component the handlers reach exists

    // The window's size takes in its menu bar, so the bar's height is added to leave the client
    // area its full 249 pixels.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    RunHandler([this] { FormCreate(); });
}

TForm1::~TForm1() {
    // The surface lets go of the palette first, so that it can be released.
    SelectPalette(Image1->GetCanvas(), nullptr, false);
    if (Pal != nullptr) DeleteObject(Pal);
    // A window that Form1 no longer points to leaves the pointer alone.
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::BuildLayout() {
    ClientArea = new AlignedArea(this);
    ClientArea->setMinimumWidth(1);  // the pixel size divides by the picture's width
    setCentralWidget(ClientArea);

    Panel2 = new Panel(ClientArea, Bevel::None);
    Panel2->resize(kClientWidth, kLabelPanelHeight);
    Panel3 = new Panel(ClientArea, Bevel::Raised);
    Panel3->resize(kClientWidth, kSplitterHeight);
    Panel3->setCursor(Qt::SplitVCursor);
    Panel1 = new Panel(ClientArea, Bevel::None);
    Panel1->SetColour(Qt::white);
    // The label panel goes in first and so lies at the very bottom, with the splitter above it;
    // Panel1 gets the height that remains.
    ClientArea->AddBottom(Panel2);
    ClientArea->AddBottom(Panel3);
    ClientArea->SetClient(Panel1);

    Image1 = new ImageControl(Panel1);
    Image1->setGeometry(0, 0, kPictureSize, kPictureSize);
    Image1->LoadPicture(QStringLiteral(":/resources/startup.bmp"));

    Label1 = new Label(Panel2, QStringLiteral("Cx1:"), 9, 0);
    Label3 = new Label(Panel2, QStringLiteral("CY1:"), 9, 16);
    Label2 = new Label(Panel2, QStringLiteral("X-Range:"), 9, 32);
}

void TForm1::BuildMenu() {
    menuTree_ = std::make_unique<MenuItem>(menuBar());
    MainMenu1 = menuTree_.get();

    File1 = MainMenu1->AddSubmenu(QStringLiteral("&File"));
    Start1 = File1->AddItem(QStringLiteral("&Start"), {}, QStringLiteral("Drawing Start"));
    Stop1 = File1->AddItem(QStringLiteral("S&top"), {}, QStringLiteral("Drawing Stp"));
    Init1 = File1->AddItem(QStringLiteral("Init"), {}, QStringLiteral("Dra wInit Position "));
    File1->AddItem(QStringLiteral("-"));
    SaveToBMP1 = File1->AddItem(QStringLiteral("&Save To BMP"), Ctrl('S'),
                                QStringLiteral("Save Current Image to BitMap File "));
    Exit1 = File1->AddItem(QStringLiteral("E&xit"));

    Edit1 = MainMenu1->AddSubmenu(QStringLiteral("&Edit"));
    CopytoClipBoard1 = Edit1->AddItem(QStringLiteral("&Copy to ClipBoard"), Ctrl('C'),
                                      QStringLiteral("Copy Current Image To Clip Board"));

    Position1 = MainMenu1->AddSubmenu(QStringLiteral("&Position"));
    ZoomIn1 = Position1->AddItem(QStringLiteral("&ZoomIn"), Ctrl('I'));
    ZoomOut1 = Position1->AddItem(QStringLiteral("Zoom &Out"), Ctrl('O'));
    Position1->AddItem(QStringLiteral("-"));
    Up1 = Position1->AddItem(QStringLiteral("&Up"), Ctrl('U'));
    Down1 = Position1->AddItem(QStringLiteral("&Down"), Ctrl('D'));
    Left1 = Position1->AddItem(QStringLiteral("&Left"), Ctrl('L'));
    Right1 = Position1->AddItem(QStringLiteral("&Right"), Ctrl('R'));
    Position1->AddItem(QStringLiteral("-"));
    PointInput1 = Position1->AddItem(QStringLiteral("Point Input"), Ctrl('P'));
    Position1->AddItem(QStringLiteral("-"));
    Back1 = Position1->AddItem(QStringLiteral("Back"), QKeySequence(Qt::ALT | Qt::Key_Left));
    Forward1 = Position1->AddItem(QStringLiteral("Forward"), QKeySequence(Qt::ALT | Qt::Key_Right));
    Position1->AddItem(QStringLiteral("-"));
    DeepZoom1 = Position1->AddItem(QStringLiteral("Deep Zoom"));
    DeepZoom1->SetChecked(false);
    ToMinibrot1 = Position1->AddItem(QStringLiteral("To Minibrot"));
    ToMinibrot1->SetEnabled(false);  // in deep zoom only
    // Needs Back1 and Forward1 to exist. No view has been left yet, so both start disabled.
    ShowHistory();

    // This must stay the fourth submenu, with its three groups in this order: FormCreate reaches
    // them as Items(3) and groups 0, 1 and 2.
    Color1 = MainMenu1->AddSubmenu(QStringLiteral("&Color"));
    NumofCalicurate1 = AddChoices(Color1, QStringLiteral("Num of Calculation"), kIterationChoices);
    Color = AddChoices(Color1, QStringLiteral("Color Pattern"), kPatternChoices);
    ThinColor1 = AddChoices(Color1, QStringLiteral("Thin Color"), kThinChoices);

    Special1 = MainMenu1->AddSubmenu(QStringLiteral("&Help"));
    Help1 = Special1->AddItem(QStringLiteral("Help"));
    Special1->AddItem(QStringLiteral("-"));
    About1 = Special1->AddItem(QStringLiteral("About"));

}

void TForm1::WireEvents() {
    Start1->OnClick = [this] { Start1Click(); };
    Stop1->OnClick = [this] { Stop1Click(); };
    Init1->OnClick = [this] { Init1Click(); };
    ZoomIn1->OnClick = [this] { ZoomIn1Click(); };
    ZoomOut1->OnClick = [this] { ZoomOut1Click(); };
    Up1->OnClick = [this] { Up1Click(); };
    Down1->OnClick = [this] { Down1Click(); };
    Left1->OnClick = [this] { Left1Click(); };
    Right1->OnClick = [this] { Right1Click(); };
    PointInput1->OnClick = [this] { PointInput1Click(); };
    Back1->OnClick = [this] { Back1Click(); };
    Forward1->OnClick = [this] { Forward1Click(); };
    DeepZoom1->OnClick = [this] { DeepZoom1Click(); };
    ToMinibrot1->OnClick = [this] { ToMinibrot1Click(); };
    SaveToBMP1->OnClick = [this] { SaveToBMP1Click(); };
    CopytoClipBoard1->OnClick = [this] { CopytoClipBoard1Click(); };
    Help1->OnClick = [this] { Help1Click(); };
    About1->OnClick = [this] { About1Click(); };
    Exit1->OnClick = [this] { close(); };  // ends the program

    // One handler for each choice, in the order of the three submenus: ten iteration limits, two
    // patterns, six thinnings. Each handler passes on its own index within its group, as
    // N5121Click calls SeidoSet(1).
    void (TForm1::*const settings[])() = {
        &TForm1::N2561Click,  &TForm1::N5121Click,  &TForm1::N10241Click, &TForm1::N20481Click,
        &TForm1::N40961Click, &TForm1::N81921Click, &TForm1::N163841Click, &TForm1::N327681Click,
        &TForm1::N655361Click, &TForm1::N1310721Click, &TForm1::K41Click, &TForm1::K81Click,
        &TForm1::N11Click,    &TForm1::N21Click,    &TForm1::N41Click,    &TForm1::N81Click,
        &TForm1::N161Click,   &TForm1::N321Click,
    };
    // A choice added to a table without a handler here fails to compile. Only the total is
    // checked, so the order has to be kept by hand.
    static_assert(std::size(settings) ==
                  kIterationChoices.Count() + kPatternChoices.Count() + kThinChoices.Count());
    int next = 0;
    // next runs on from group to group: the second pattern takes settings[11], which is K81Click.
    // The handler is copied into the lambda because the array and next are gone once this method
    // returns.
    for (MenuItem* group : {NumofCalicurate1, Color, ThinColor1}) {
        for (int i = 0; i < group->Count(); ++i) {
            group->Items(i)->OnClick = [this, handler = settings[next++]] { (this->*handler)(); };
        }
    }

    Image1->Mouse.OnMouseDown = [this](MouseButton b, ShiftState s, int x, int y) {
        Image1MouseDown(b, s, x, y);
    };
    Image1->Mouse.OnMouseMove = [this](ShiftState s, int x, int y) { Image1MouseMove(s, x, y); };
    Image1->OnWheel = [this](int x, int y, int notches) { Image1MouseWheel(x, y, notches); };
    Image1->Mouse.OnMouseUp = [this](MouseButton b, ShiftState s, int x, int y) {
        Image1MouseUp(b, s, x, y);
    };
    Panel3->Mouse.OnMouseDown = [this](MouseButton b, ShiftState s, int x, int y) {
        Panel3MouseDown(b, s, x, y);
    };
    Panel3->Mouse.OnMouseMove = [this](ShiftState s, int x, int y) { Panel3MouseMove(s, x, y); };
    Panel3->Mouse.OnMouseUp = [this](MouseButton b, ShiftState s, int x, int y) {
        Panel3MouseUp(b, s, x, y);
    };
    ClientArea->OnResize = [this] { FormResize(); };
}

void TForm1::FormCreate() {
    ColKind = 0;
    SaveNo = 1;
    Splitting = false;
    FirstStep = 1;
    Step = 1;
    // Thin holds the choice's value, while ColKind holds an index. That is why StartAt looks Thin
    // up in its table but passes ColKind on as it is.
    Thin = kThinChoices.Value(0);
    Dragging = false;
    BandShown = false;

    Screen::SetCursor(kPlainCursor, LoadCursorResource(QStringLiteral(":/resources/CROSS1.cur")));
    Screen::SetCursor(kBusyCursor, LoadCursorResource(QStringLiteral(":/resources/CROSS2.cur")));
    Screen::SetControlCursor(Image1, kBusyCursor);

    move(130, 20);
    // Items(3) is the Color submenu. The first item of each group is checked to match the first
    // choices set here for MaxCount, ColKind and Thin.
    for (int group : {0, 1, 2}) MainMenu1->Items(3)->Items(group)->Items(0)->SetChecked(true);
    // The first FormResize only clears this flag, so the size the window gets when it is first
    // laid out neither resizes the picture nor restarts the drawing.
    SkipResize = true;
    SetDefaultView(*this, Image1->Width());
    ResetScan();
    MaxCount = kIterationChoices.Value(0);
    ShowPos();
    Timer2->SetEnabled(true);
}

// Works once: it turns itself off first, and enables Timer1 only after SetPal, so that the palette
// is there before the first drawing tick.
void TForm1::Timer2Timer() {
    Timer2->SetEnabled(false);
    SetPal();
    Timer1->SetEnabled(true);
}

void TForm1::StartAt(const ViewWindow& view, const RenderSettings& settings) {
    // Assigns the view part of the window's state only; the scan state and the settings beside it
    // are untouched.
    static_cast<ViewWindow&>(*this) = view;
    // The new view was not rounded from a deep one, so a deep view kept from before must not come
    // back with it.
    RoundedFrom.reset();
    SetIterationLimit(settings.MaxCount);
    ColSet(settings.ColKind);
    // settings.Thin must be a value of the table, since the index is used without a check.
    ThinSet(*kThinChoices.IndexOf(settings.Thin));
    Form2->CheckBox1->setChecked(settings.FirstStep != 1);
    // In Qt setChecked does not count as a click, so the box's handler is called by hand to take
    // the new state over.
    Form2->CheckBox1Click();
    ShowPos();
}

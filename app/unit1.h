#pragma once
// The main window: the picture, the position labels, the menu and all program state.
#include <QMainWindow>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/canvas.h"
#include "platform/controls.h"
#include "platform/image_control.h"
#include "platform/menu.h"
#include "platform/mouse.h"
#include "colour/palette.h"
#include "platform/save_dialog.h"
#include "platform/timer.h"
#include "batch/batch_options.h"
#include "nav/deep_window.h"
#include "nav/minibrot_seeker.h"
#include "nav/view_change.h"
#include "nav/view_history.h"
#include "render/rows_ahead.h"
#include "render/scan.h"
#include "render/view_state.h"

class TForm1 : public QMainWindow, public RenderState, private ColourSink {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Components, with the layout's names.
    AlignedArea* ClientArea = nullptr;
    Panel* Panel1 = nullptr;
    ImageControl* Image1 = nullptr;
    Panel* Panel3 = nullptr;
    Panel* Panel2 = nullptr;
    Label* Label1 = nullptr;
    Label* Label3 = nullptr;
    Label* Label2 = nullptr;
    MenuItem* MainMenu1 = nullptr;
    Timer* Timer1 = nullptr;
    Timer* Timer2 = nullptr;
    SaveDialog* SaveDialog1 = nullptr;

    MenuItem* File1 = nullptr;
    MenuItem* Start1 = nullptr;
    MenuItem* Stop1 = nullptr;
    MenuItem* Init1 = nullptr;
    MenuItem* SaveToBMP1 = nullptr;
    MenuItem* Exit1 = nullptr;
    MenuItem* Edit1 = nullptr;
    MenuItem* CopytoClipBoard1 = nullptr;
    MenuItem* Position1 = nullptr;
    MenuItem* ZoomIn1 = nullptr;
    MenuItem* ZoomOut1 = nullptr;
    MenuItem* Up1 = nullptr;
    MenuItem* Down1 = nullptr;
    MenuItem* Left1 = nullptr;
    MenuItem* Right1 = nullptr;
    MenuItem* PointInput1 = nullptr;
    MenuItem* Back1 = nullptr;
    MenuItem* Forward1 = nullptr;
    MenuItem* DeepZoom1 = nullptr;
    MenuItem* ToMinibrot1 = nullptr;
    MenuItem* Color1 = nullptr;
    MenuItem* NumofCalicurate1 = nullptr;
    MenuItem* Color = nullptr;
    MenuItem* ThinColor1 = nullptr;
    MenuItem* Special1 = nullptr;
    MenuItem* Help1 = nullptr;
    MenuItem* About1 = nullptr;

    // State besides the view, scan state and settings inherited from RenderState.
    int32_t SaveNo = 0;
    bool Splitting = false;
    int32_t SplitY = 0;
    bool SkipResize = false;
    bool Dragging = false;
    bool BandShown = false;
    int32_t DragX = 0;
    int32_t DragY = 0;
    int32_t BandX = 0;
    int32_t BandY = 0;
    PaletteHandle Pal = nullptr;

    // Computes the coming rows of the drawing on every core while the ticks paint; made
    // once, kept for the whole run.
    std::unique_ptr<RowsAhead> Ahead;
    // Where the ticks take their rows from: Ahead unless a test puts a plain source here.
    RowSource* TickRows = nullptr;
    // The views the user has left and gone back from.
    BasicViewHistory<HeldView> History;
    // In deep zoom (and only then), the view in arbitrary precision; the view's extended
    // members hold its rounding. The deep views handed to Ahead are numbered from 1.
    std::optional<DeepWindow> Deep;
    // With deep zoom off, the deep view the 80-bit view is the rounding of, where it is one
    // (deep zoom turned off, or Back or Forward to a view made in deep zoom), until the view
    // changes: the history keeps it, and deep zoom on again takes it back.
    std::optional<DeepWindow> RoundedFrom;
    uint64_t LastDeepViewId = 0;
    // In deep zoom, whether the limit is "Auto": each view's own, chosen on a worker for the
    // view and the picture's size before its rows are drawn (MaxCount is the one chosen).
    bool AutoLimit = false;
    // The view whose Auto limit the ticks ask for (the deep view's id where it is one); 0: none.
    uint64_t AutoViewId = 0;
    // The view and limit of the rows painted last: what a deep view whose picture cannot be
    // made goes back to.
    struct DrawnView {
        HeldView view;
        int32_t maxCount = 0;
        uint64_t deepViewId = 0;
    };
    std::optional<DrawnView> Drawn;

    // Start-up (app/unit1.cpp).
    void FormCreate();
    // Starts from a view and settings given on the command line instead of the default ones;
    // the menu and the tool window show the settings.
    void StartAt(const ViewWindow& view, const RenderSettings& settings);
    void Timer2Timer();

    // Renderer and position display (render/unit1_render.cpp).
    void Timer1Timer();
    void SetCol(ColourValue colour) override;
    void Start1Click();
    void Stop1Click();
    void ShowPos();

    // Palettes (colour/unit1_colour.cpp).
    void SetPal();

    // Settings (colour/unit1_settings.cpp): index into the submenu and the tool window's list.
    void SeidoSet(int32_t Index);
    // Any limit of the mode: its item checked where it is a choice, none where it is not (a
    // deep view's limit may be any whole number up to the last choice).
    void SetIterationLimit(int32_t limit);
    // The submenu and the tool window's list show the mode's choices; a limit beyond the
    // normal ones falls back to the largest normal one below it when deep zoom goes off.
    void ShowIterationChoices();
    // "Auto" chosen (in deep zoom only: it is the first choice there).
    void SetAutoLimit();
    // The tick's Auto limit: the one chosen for the view and size, taken as MaxCount and shown
    // as "Auto (N)"; false while it is chosen.
    bool TakeAutoLimit();
    void ColSet(int32_t Index);
    void ThinSet(int32_t Index);
    void N2561Click() { SeidoSet(0); }
    void N5121Click() { SeidoSet(1); }
    void N10241Click() { SeidoSet(2); }
    void N20481Click() { SeidoSet(3); }
    void N40961Click() { SeidoSet(4); }
    void N81921Click() { SeidoSet(5); }
    void N163841Click() { SeidoSet(6); }
    void N327681Click() { SeidoSet(7); }
    void N655361Click() { SeidoSet(8); }
    void N1310721Click() { SeidoSet(9); }
    void K41Click() { ColSet(0); }
    void K81Click() { ColSet(1); }
    void N11Click() { ThinSet(0); }
    void N21Click() { ThinSet(1); }
    void N41Click() { ThinSet(2); }
    void N81Click() { ThinSet(3); }
    void N161Click() { ThinSet(4); }
    void N321Click() { ThinSet(5); }

    // Output, help and About (tools/unit1_tools.cpp).
    void SaveFile();
    void Copy();
    void SaveToBMP1Click() { SaveFile(); }
    void CopytoClipBoard1Click() { Copy(); }
    void Help1Click();
    void About1Click();

    // Zoom, pan, reset, rubber band and point input (nav/unit1_nav.cpp).
    void Kakudai();
    void shukusho();
    void Migi();
    void Hidari();
    void Ue();
    void Shita();
    void ZoomIn1Click() { Kakudai(); }
    void ZoomOut1Click() { shukusho(); }
    void Up1Click() { Ue(); }
    void Down1Click() { Shita(); }
    void Left1Click() { Hidari(); }
    void Right1Click() { Migi(); }
    void Init1Click();
    // The view change the user asked for is done: the view left is kept to go back to, and
    // the drawing starts again.
    void EndViewChange(const HeldView& left);
    void Back1Click();
    void Forward1Click();
    // Back and Forward are enabled only when there is a view to go to.
    void ShowHistory();
    void ReturnTo(const HeldView& view);
    // Zooms by two about a point of the picture for each notch of the wheel.
    void Image1MouseWheel(int X, int Y, int notches);
    void Image1MouseDown(MouseButton button, ShiftState shift, int X, int Y);
    void Image1MouseMove(ShiftState shift, int X, int Y);
    void Image1MouseUp(MouseButton button, ShiftState shift, int X, int Y);
    void PointInput1Click();
    // The common ending of every move of the view: the scan goes back to the first pass,
    // the renderer runs, the labels follow.
    void RestartDrawing();
    // The view as held now, in either mode: with the deep view it is the rounding of.
    HeldView Held() const { return {static_cast<const ViewWindow&>(*this), Deep ? Deep : RoundedFrom}; }
    // Changes the view in the precision of the mode: change is the geometry for either kind
    // of view (a generic lambda), returning whether it changed anything; the rows follow the
    // new view. False: the view is as it was.
    template <class Change>
    bool ApplyToView(Change&& change) {
        if (!ChangeViewIn(*this, Deep, change)) return false;
        RoundedFrom.reset();  // a new 80-bit view is the rounding of no deep view
        TakeDeepView();
        return true;
    }
    // The same in the precision the view was made in, whatever the mode: a deep view kept
    // with deep zoom off changes as a deep view, the 80-bit view its rounding (a resize, and
    // the return to a view of the history, keep the view a deep one).
    template <class Change>
    void ApplyInViewPrecision(Change&& change) {
        if (ChangeViewIn(*this, Deep ? Deep : RoundedFrom, change)) TakeDeepView();
    }
    // A change of the view the user asked for, ended by EndViewChange. One that would take
    // the view beyond the deep limit does nothing, and says why once: the further notches of
    // the wheel, and further zooms in from the same view, do nothing quietly.
    template <class Change>
    void ChangeView(Change&& change) {
        const HeldView left = Held();
        try {
            if (ApplyToView(change)) EndViewChange(left);
        } catch (const EDeepLimit&) {
            if (DeepLimitTold) return;
            DeepLimitTold = true;
            throw;
        }
    }
    // Whether the deep limit has been shown in the error box at the present view.
    bool DeepLimitTold = false;

    // Deep zoom (nav/unit1_deep.cpp): the view held in arbitrary precision.
    void DeepZoom1Click();
    void SetDeepZoom(bool on);
    // Starts as StartAt does, in deep zoom, which it turns on, at a deep view.
    void StartDeepAt(const DeepWindow& view, const RenderSettings& settings);
    // The start the command line asks for: at a deep view in deep zoom; with deep zoom asked
    // for and an 80-bit view, at that view exactly in deep zoom; else at the 80-bit view.
    void StartFrom(const StartView& start, bool deep);
    // The rows of the present view: from the deep view where 80 bits do not resolve it.
    void TakeDeepView();
    // The view whose Auto limit is wanted: the present one in Auto, else none.
    void TakeAutoView();
    // A row was painted: its view and limit are the ones drawn.
    void NoteDrawnView();
    // The deep view's picture cannot be made: the reason is shown, and the view drawn last
    // comes back.
    void DeepPictureFailed(const std::string& reason);

    // To Minibrot (nav/unit1_minibrot.cpp): the view of the minibrot the view holds, sought
    // on a thread of its own; a change of the view meanwhile cancels it.
    void ToMinibrot1Click();
    void TakeMinibrot(const HeldView& searched, const MinibrotSearch& result);
    std::unique_ptr<MinibrotSeeker> Seeker = std::make_unique<MinibrotSeeker>();

    // Resize and splitter (app/unit1_resize.cpp).
    void FormResize();
    void Panel3MouseDown(MouseButton button, ShiftState shift, int X, int Y);
    void Panel3MouseMove(ShiftState shift, int X, int Y);
    void Panel3MouseUp(MouseButton button, ShiftState shift, int X, int Y);

private:
    std::unique_ptr<MenuItem> menuTree_;  // owns MainMenu1 and every item below it
    void BuildLayout();
    void BuildMenu();
    void WireEvents();
    // Writes the picture to a file, BMP or PNG by its name, whole or not at all.
    void SavePicture(const QString& path) const;
};

// The program's single main window.
extern TForm1* Form1;

// The folders Help looks for its page in, in order (tools/unit1_tools.cpp).
QStringList HelpPageFolders();

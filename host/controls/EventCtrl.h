// The parameter-event editor: one automatable parameter's events as a step curve over a step
// grid, the strip's other parameters as background curves, and the pencil, ruler, selection,
// move, clipboard and grouped undo of EventEdit.h. The binding, the mouse and key state machine
// and the picture are worked out here; win/ draws the picture and shows the menus.
#pragma once

#include "host/controls/Control.h"
#include "host/controls/EventEdit.h"
#include "host/controls/PatternUsers.h"

#include <cstdint>
#include <string>
#include <vector>

class CInstrument;
class CPlugin;
class CParamEvent;
class CSwitchCtrl;

// Menu commands of the "Edit Parameter" popup.
enum EventEditCommand {
    kCmdEventUndo = 32899,
    kCmdEventRedo = 32900,
    kCmdEventCut = 32901,
    kCmdEventCopy = 32902,
    kCmdEventPaste = 32903,
    kCmdEventDelete = 32904,
    kCmdEventSmooth = 32905,
    kCmdEventSelectAll = 32906,
    kCmdEventDeleteParam = 32919,
    kCmdEventDeleteAll = 32920,
};

// Which of those commands are enabled; -1 leaves an item as it is.
struct EventMenuState {
    int undo = -1, redo = -1, cut = 0, copy = 0, paste = 0, del = 0, smooth = 0, selectAll = -1, deleteParam = -1,
        deleteAll = -1;
};

// The picture of the grid area, in picture coordinates (row 0 is the editor's row topMargin).
struct EventPoint2 {
    int x, y;
};
struct EventLine {
    int x1, y1, x2, y2;
    COLORREF colour;
};
struct EventLabel {
    int x, y;
    COLORREF colour;
    std::string text;
};
struct EventPolyline {
    COLORREF colour;
    int penWidth;
    bool dotted;
    std::vector<EventPoint2> points;
};
struct EventPicture {
    int left = 0, right = 0, bottom = 0;
    std::vector<EventLine> grid;
    std::vector<EventLabel> barLabels;
    std::vector<EventPolyline> curves;
    std::vector<EventLabel> names; // parameter names at their curves, box (left, y)-(right, y + 16)
    bool rubberLine = false, rubberRect = false;
    int rx1 = 0, ry1 = 0, rx2 = 0, ry2 = 0;
};

// One entry of the parameter menu; id 0 is a separator. A header is greyed text; breakColumn
// starts a new column before it; a submenu's entries follow it in sub.
struct EventMenuEntry {
    int id = 0;
    std::string text;
    bool greyed = false;
    bool checked = false;
    bool breakColumn = false;
    std::vector<EventMenuEntry> sub;
};

// What the editor asks of the strip around it (the control library sits below the strips).
struct EventEditorHooks {
    // "Add Plugin Parameter...": the strip's editor switch on and its plug-in editor shown.
    void (*openPluginEditor)(CInstrument* strip) = nullptr;
};
EventEditorHooks& GetEventEditorHooks();

class CEventCtrl : public CControl, public IPatternUser {
  public:
    CEventCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height);
    ~CEventCtrl() override;

    void Draw() override;
    void OnMouseMove(int x, int y) override;
    void OnMouseDown(int x, int y, std::uint8_t button) override;
    void OnMouseUp(int x, int y, std::uint8_t button) override;
    void OnSize(int cx, int cy) override;
    void OnKeyDown(int vk) override;
    void OnKeyUp(int vk) override;

    // Binding.
    void SetInstrument(CInstrument* strip);
    // The strip is about to change its lists: a drag on them ends as a release; then the editor
    // takes the strip's lists again (none when the strip is going).
    void EndGestureOn(CInstrument* strip) override;
    void RebindTo(CInstrument* strip) override;
    // A drag ends as a release at the last pointer position would end it.
    void ReleaseGesture();
    // A drag (pencil or ruler stroke, selection, move) is under way.
    bool GestureActive() const { return editMode >= 0 || moving; }
    void SetTrack(CPlugin* plug);
    void RefreshTrack();
    void UpdateResolution();
    static void OnStepSwitch(CControl* sw);
    static void OnToolSwitch(CControl* sw);
    static void ShowParameterMenu(CControl* button);

    // Drawing.
    void SetPlayPosition(int step, bool blit);
    void Repaint(bool blit);
    void BuildPicture(int first, int last, EventPicture& out) const;
    int EventIndexAt(int x, int y) const;
    void ShowValueTip(int x, int y);
    // The readout lines for a point (empty second line without a current parameter).
    void ValueTipLines(int x, int y, std::string& line1, std::string& line2) const;
    // The recording lists changed (the shell's redraw request): drawn again while recording.
    void OnRecordingChanged(CPlugin* plug);
    // The lists may have changed under the editor (a commit, the transport started or
    // stopped): a selection they no longer hold goes, the edit menu and the picture follow.
    void ListsChanged();

    // The parameter menu as the current mode offers it, and a choice from it.
    std::vector<EventMenuEntry> ParameterMenu() const;
    void ChooseParameter(int id);

    // Editing commands.
    void Undo();
    void Redo();
    void Cut();
    void Copy();
    void Paste();
    void DeleteSelection();
    void Smooth();
    void SelectAll();
    void DeleteParameterEvents();
    void DeleteAllParameterEvents();
    // Runs a menu command by id; false when the id is not one of the editor's.
    bool RunCommand(int id);
    EventMenuState MenuState();
    void UpdateEditMenu();
    void ResetSelection();
    void DrawEvents(int x0, int y0, int x1, int y1);
    // Puts the system mouse speed back (key-up, deactivation, exit).
    void RestoreMouseSpeed();

    // Coordinates.
    int GridHeight() const { return height - topMargin - bottomMargin; }
    float StepAt(int x) const;
    float FractionAt(int y) const;
    float Snap(float t) const;
    CParamEvent* CurrentParam() const;
    EventLists Lists() const { return EventLists{events, undoStack, redoStack}; }

    SkinImage gridPicture;
    HFONT labelFont = nullptr;
    SkinImage markerPicture;
    CSwitchCtrl* pencilSwitch = nullptr;
    CSwitchCtrl* rulerSwitch = nullptr;
    CSwitchCtrl* paramButton = nullptr;
    CSwitchCtrl* stepSwitch = nullptr;
    void (*onScrollRequest)(int direction) = nullptr;
    CInstrument* instrument = nullptr;
    CPlugin* plugin = nullptr;
    std::uint8_t patternMode = 0;
    std::uint8_t masterMode = 0;
    CSwapList<CEventPoint>* events = nullptr;
    std::vector<CEventPoint*> clipboard;
    std::vector<CEventUndo*>* undoStack = nullptr;
    std::vector<CEventUndo*>* redoStack = nullptr;
    std::vector<CParamEvent*> paramList;
    std::vector<CParamEvent*> secondList;
    std::vector<CParamEvent*> thirdList;
    int currentParam = -1;
    int editGroup = 0;
    int leftMargin = 10;
    int topMargin = 35;
    int bottomMargin = 2;
    int rightMargin = 10;
    int firstStep = 0;
    int pixelsPerStep = 24;
    int dragX = 0, dragY = 0;
    int editMode = -1;
    float pencilOn = 1.0f, rulerOn = 0.0f, stepOn = 0.0f;
    std::uint8_t pasteArmed = 0;
    int mouseX = 0, mouseY = 0;
    float resolution = 24.0f;
    int selFirst = -1, selLast = -1;
    std::uint8_t moving = 0;
    int moveAnchorX = 0, moveAnchorY = 0;
    int markerStep = -1;
    int learnState = -1;
    std::uint8_t mouseSlowed = 0;

  private:
    // Platform parts (win/, null/).
    void CreatePictures();
    void FreePictures();
    void ApplyMenuState(const EventMenuState& state);
    void SetEditCursor(int which); // 0 arrow, 1 cross, 2 size-all
    void SetMouseSpeed(int speed);
    int TrackParameterMenu(const std::vector<EventMenuEntry>& menu);

    int Zoom() const { return pixelsPerStep > 0 ? pixelsPerStep : 1; }
    void PlacePaste(int x, int y);
    void CommitMove(int x, int y);
    // The list of p that the mode edits and draws.
    const CSwapList<CEventPoint>* ModeList(const CParamEvent* p) const;
    const std::vector<CEventPoint*>* RecordingList(const CParamEvent* p) const;
    void AddCurve(EventPicture& pic, const std::vector<CEventPoint*>& list, const CParamEvent& p, int first,
                  COLORREF colour, int penWidth, bool dotted, bool withName) const;
    // The parameters DeleteAllParameterEvents clears, with their lists.
    std::vector<EventLists> AllParameterLists() const;
};

/*
 * Runs a take of the recorder from the panel: a path is chosen, START opens the recorder on it,
 * the timer pumps full buffers, and STOP, a failed write or the size limit brings the panel back
 * to START. The shared state is recorderPath: while it is empty START asks for a file, and an
 * ended take clears it, so each take needs a new choice. The recorder itself belongs to the engine
 * and is looked up on each call. While the panel is registered through its seam, other code can
 * stop a take or show a status text.
 */
#include "host/controls/RecorderCtrl.h"

#include "common/BoundedText.h"
#include "host/controls/ControlPlatform.h"
#include "host/engine/Audio.h"

#include <cstring>

namespace {

bool EndsWithMp3(const char* path)
{
    // The length test keeps path + n - 4 inside the string and refuses a bare ".mp3". The compare
    // is exact in case.
    size_t n = std::strlen(path);
    return n > 4 && std::strcmp(path + n - 4, ".mp3") == 0;
}

void OnFileSwitch(CControl* c)
{
    // The constructor passed the panel as the switch's owner, so the untyped pointer converts back
    // to the type it came from.
    static_cast<CRecorderCtrl*>(c->owner)->OnRecorderFile();
}

void OnStartSwitch(CControl* c)
{
    static_cast<CRecorderCtrl*>(c->owner)->OnRecorderStartStop();
}

} // namespace

RecorderPanelPlatform& GetRecorderPanelPlatform()
{
    // Built on the first call and returned by reference, so a replaced hook stays in force for
    // later calls.
    static RecorderPanelPlatform platform{RecorderChooseFile, RecorderEncoderMissing};
    return platform;
}

// ---------------------------------------------------------------- panel

CRecorderCtrl::CRecorderCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int, int)
    : CControl(hostWnd_, owner_, backDC_, x, y, 330, 36, nullptr)
{
    SkinLoad(panel, 223);
    font = ControlCreateFont("Tahoma", 10, 400); // as the other captions of the console
    fileSwitch = new CSwitchCtrl(hostWnd_, this, backDC_, 5, 13, 52, 22, nullptr, 302, "", 0xffffff);
    fileSwitch->offTextColour = 0x808080;
    fileSwitch->captureOnPress = 0;
    fileSwitch->onChange = OnFileSwitch;
    startSwitch = new CSwitchCtrl(hostWnd_, this, backDC_, 60, 13, 52, 22, nullptr, 303, "START", 0xffffff);
    startSwitch->offTextColour = 0x808080;
    startSwitch->onChange = OnStartSwitch;
    // START stays hidden until SetFileName gets a text that is not empty.
    startSwitch->visible = 0;
    fileLabel = new CLabelCtrl(hostWnd_, this, backDC_, 120, 1, 210, 12, "", 0xc8ffff, kNoColour);
    statusLabel = new CLabelCtrl(hostWnd_, this, backDC_, 120, 18, 210, 12, "", 0xc8ffff, kNoColour);
    AddChild(fileSwitch);
    AddChild(startSwitch);
    AddChild(fileLabel);
    AddChild(statusLabel);
    // Registered last, because a status text coming through the seam is written to statusLabel at
    // once.
    SetRecorderPanel(&seam);
}

CRecorderCtrl::~CRecorderCtrl()
{
    // Only this panel's own registration is withdrawn; one that another panel made later stays.
    if (GetRecorderPanel() == &seam)
        SetRecorderPanel(nullptr);
    SkinFree(panel);
    ControlDeleteFont(font);
}

CAudio* CRecorderCtrl::Engine() const
{
    return audio ? audio : GetAudio();
}

void CRecorderCtrl::SetFileName(const char* text)
{
    fileLabel->SetText(text);
    fileLabel->DrawAndBlit();
    // A null or empty text hides START. A message such as "Error !" shows it as a file name does.
    startSwitch->SetVisible(text && *text);
    startSwitch->Redraw(true);
}

void CRecorderCtrl::SetStatusText(const char* text)
{
    statusLabel->SetText(text);
    statusLabel->DrawAndBlit();
}

void CRecorderCtrl::ShowProgress(const CLame& rec)
{
    char text[96];
    FormatRecorderProgress(text, sizeof text, rec);
    // Read once, so the count tested and the count printed are the same even if the counter moves
    // meanwhile.
    uint32_t lost = rec.overruns.load();
    if (lost) {
        char more[40];
        FormatText(more, "    Lost: %u", lost);
        AppendText(text, more);
    }
    SetStatusText(text);
}

void CRecorderCtrl::OnRecorderFile()
{
    RecorderPanelPlatform& platform = GetRecorderPanelPlatform();
    char path[260];
    // The dialog works on a copy that starts as the current path, so a cancelled choice leaves
    // recorderPath as it was.
    CopyText(path, recorderPath);
    if (!platform.chooseFile || !platform.chooseFile(path, sizeof path))
        return;
    CopyText(recorderPath, path);
    SetStatusText("");
    SetFileName(recorderPath);
    if (EndsWithMp3(recorderPath)) {
        // For an MP3 path a missing encoder is reported at the choice, before START. The path is
        // kept either way.
        CLame* rec = EnsureRecorder(Engine());
        if (rec && !rec->encoderAvailable && platform.encoderMissing)
            platform.encoderMissing();
    }
}

void CRecorderCtrl::ShowStopped(const char* fileText, const char* statusText)
{
    startSwitch->SetCaption("START");
    startSwitch->forcedState = -1;
    // Cleared before fileText is shown, so fileText must not point into recorderPath.
    recorderPath[0] = 0;
    SetFileName(fileText);
    SetStatusText(statusText);
    fileSwitch->SetVisible(true);
    Redraw(true);
}

void CRecorderCtrl::ShowTakeEnded(const CLame& rec, bool ok)
{
    // The status stays empty when the take failed and nothing was kept; the file line then reads
    // "Error !".
    char status[96] = {};
    if (ok || rec.keptPath[0])
        FormatRecorderProgress(status, sizeof status, rec);
    // A take kept elsewhere shows where it is, and a message says why.
    ShowStopped(ok ? "" : (rec.keptPath[0] ? rec.keptPath : "Error !"), status);
    ReportTakeEnd(rec);
}

void CRecorderCtrl::OnRecorderStartStop()
{
    CAudio* engine = Engine();
    CLame* rec = EnsureRecorder(engine);
    if (!rec)
        return;
    // START is the look for every outcome below except a successful open, which alone sets STOP.
    startSwitch->SetCaption("START");
    startSwitch->forcedState = -1;
    if (rec->IsRecording()) {
        // STOP: every frame up to now reaches the file; the panel shows what was written.
        bool ok = rec->Finish();
        ShowTakeEnded(*rec, ok);
        return;
    }
    SetStatusText("");
    // Without a path this press only chooses a file. The empty name hides START, a choice shows it
    // again, and recording begins with the next press.
    if (!recorderPath[0]) {
        SetFileName("");
        OnRecorderFile();
        fileSwitch->SetVisible(true);
        Redraw(true);
        return;
    }
    // After a failed open recorderPath is kept, so START can try the same file again.
    int r = rec->OpenLive(recorderPath, engine->sampleRate);
    if (r == 0) {
        startSwitch->SetCaption("STOP");
        startSwitch->forcedState = 1;
        SetFileName(recorderPath);
    } else if (r == -2) {
        SetFileName("Cannot open MP3 Encoder !");
        SetStatusText("");
    } else {
        SetFileName("Error !");
    }
    // FILE is hidden while a take runs, so the path cannot be changed from the panel under it.
    fileSwitch->SetVisible(!rec->IsRecording());
    Redraw(true);
}

void CRecorderCtrl::TimerTick()
{
    CAudio* engine = Engine();
    // The tick uses a recorder that exists already and creates none. It pumps at most once per
    // call.
    CLame* rec = engine ? engine->recorder.load() : nullptr;
    if (!rec || !rec->IsRecording() || !rec->HasFullBuffer())
        return;
    int r = rec->Pump();
    if (r == CLame::kPumpError) {
        ShowTakeEnded(*rec, false);
        return;
    }
    // The limit ends the take without an error text: the file line is emptied and the final
    // progress stays in the status line.
    if (r == CLame::kPumpLimit) {
        char status[96];
        FormatRecorderProgress(status, sizeof status, *rec);
        ShowStopped("", status);
        return;
    }
    ShowProgress(*rec);
}

void CRecorderCtrl::Seam::StopLiveRecording(CAudio* a)
{
    CLame* rec = a ? a->recorder.load() : nullptr;
    // The START/STOP handler is a toggle, so it is called only during a take; otherwise this
    // request would start one or open the file dialog.
    if (rec && rec->IsRecording())
        panel->OnRecorderStartStop();
}

void CRecorderCtrl::Seam::ShowStatus(const char* text)
{
    panel->SetStatusText(text);
}

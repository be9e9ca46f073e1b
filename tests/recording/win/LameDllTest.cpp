// The recorder with the real lame_enc.dll (built from LAME's source for this build), bound from
// the base folder by full path: an MP3 of a tone decodes back with libmad at the tone's pitch and
// length; a WAV goes through the multimedia file functions; the render's tap feeds the ring.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/BoundedText.h"
#include "common/win/UiSeam.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/Lame.h"
#include "host/engine/Mixer.h"
#include "tests/recording/RecordFiles.h"
#include "tests/recording/win/Mp3Decode.h"

namespace {

std::string TempBase(const char* name)
{
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    std::string dir = std::string(tmp) + "kova-rec-" + name + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

class LameDll : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // A base folder per test: a loaded library cannot be copied over.
        base = TempBase(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(CopyFileA(KOVA_LAME_DLL, (base + "lame_enc.dll").c_str(), FALSE) ||
                    GetFileAttributesA((base + "lame_enc.dll").c_str()) != INVALID_FILE_ATTRIBUTES);
        CopyText(GetAppDir(), 260, base.c_str());
    }
    std::string base;
};

} // namespace

TEST_F(LameDll, AllSixEntryPointsBindFromTheBaseFolder)
{
    CLame rec;
    EXPECT_TRUE(rec.encoderAvailable);
    EXPECT_NE(rec.library, nullptr);
    EXPECT_TRUE(rec.api.Complete());
    // Without the library in the base folder: WAV only, an MP3 path is refused with -2.
    CopyText(GetAppDir(), 260, TempBase("empty").c_str());
    CLame bare;
    EXPECT_FALSE(bare.encoderAvailable);
    EXPECT_EQ(bare.Open((base + "x.mp3").c_str(), 44100), -2);
}

TEST_F(LameDll, Mp3OfAToneDecodesAtItsPitchAndLength)
{
    CLame rec;
    ASSERT_TRUE(rec.encoderAvailable);
    std::string path = base + "tone.mp3";
    ASSERT_EQ(rec.Open(path.c_str(), 44100), 0);
    EXPECT_EQ(rec.samplesPerBuffer, 2304u);
    const int frames = 2 * 44100 + 777;
    std::vector<float> l((size_t)frames), r((size_t)frames);
    for (int i = 0; i < frames; ++i)
        l[(size_t)i] = r[(size_t)i] = 0.5f * (float)std::sin(2.0 * 3.14159265358979323846 * 440.0 * i / 44100.0);
    for (int done = 0; done < frames; done += 512) {
        int n = frames - done < 512 ? frames - done : 512;
        rec.PushBlock(l.data() + done, r.data() + done, n);
        if (done % 4096 == 0)
            rec.Pump();
    }
    ASSERT_TRUE(rec.Finish());
    std::vector<uint8_t> bytes = ReadAll(path);
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_EQ(rec.bytesWritten, bytes.size());
    // 192 kbit/s: about 24000 bytes a second.
    EXPECT_NEAR((double)bytes.size() / (frames / 44100.0), 24000.0, 1500.0);
    int rate = 0;
    std::vector<float> pcm = DecodeMp3(bytes, &rate);
    EXPECT_EQ(rate, 44100);
    // Every frame is there; the encoder adds at most its delay and one frame of padding.
    EXPECT_GE((int)pcm.size(), frames);
    EXPECT_LE((int)pcm.size(), frames + 2 * 1152 + 576);
    EXPECT_NEAR(Pitch(pcm, 4410, 4410 + 44100, 44100), 440.0, 1.0);
    double sum = 0.0;
    for (size_t i = 4410; i < 4410 + 44100; ++i)
        sum += (double)pcm[i] * pcm[i];
    EXPECT_NEAR(std::sqrt(sum / 44100), 0.5 / std::sqrt(2.0), 0.02);
}

TEST_F(LameDll, RenderTapFeedsAWaveRecordingUntilStop)
{
    CAudio audio;
    audio.AllocateOutputBus();
    audio.CreateMasterParams();
    audio.sampleRate = 44100;
    audio.blockSize = 1000;
    CLame* rec = EnsureRecorder(&audio);
    std::string path = base + "live.wav";
    ASSERT_EQ(rec->Open(path.c_str(), audio.sampleRate), 0);
    // No strips: the render outputs silence, one 1000-frame block at a time.
    for (int b = 0; b < 10; ++b) {
        audio.Render();
        rec->Pump();
    }
    ASSERT_TRUE(rec->Finish());
    std::vector<uint8_t> wav = ReadAll(path);
    ASSERT_EQ(wav.size(), 46u + 10000u * 4u);
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(Le32(wav, 16), 18u);
    EXPECT_EQ(Le32(wav, 24), 44100u);
    EXPECT_EQ(std::memcmp(wav.data() + 38, "data", 4), 0);
    EXPECT_EQ(Le32(wav, 42), 40000u);
    delete audio.recorder;
    audio.recorder = nullptr;
}

namespace {

struct MessageLog : IUiAnswerer {
    std::vector<std::string> texts;
    int OnMessageBox(HWND, const char* text, const char*, UINT) override
    {
        texts.push_back(text);
        return IDOK;
    }
    INT_PTR OnDialog(HINSTANCE, const char*, HWND, DLGPROC, LPARAM) override { return 0; }
    int OnPopupMenu(HMENU, UINT, int, int, HWND) override { return 0; }
    bool OnFileDialog(OPENFILENAMEA*, bool) override { return false; }
};

} // namespace

// The previous take of that name is open in a player (no sharing for delete): the new take cannot
// replace it, so it stays beside it under a free name, complete, and the user is told where.
TEST_F(LameDll, ATakeThatCannotReplaceItsFileIsKeptBesideIt)
{
    const std::string path = base + "take.wav", beside = base + "take (2).wav";
    DeleteFileA(beside.c_str());
    WriteAll(path, {1, 2, 3});
    HANDLE player = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(player, INVALID_HANDLE_VALUE);
    CLame rec;
    ASSERT_EQ(rec.OpenLive(path.c_str(), 44100), 0);
    std::vector<float> l(5000), r(5000);
    for (int i = 0; i < 5000; ++i)
        l[(size_t)i] = r[(size_t)i] = 0.25f;
    rec.PushBlock(l.data(), r.data(), 5000);
    rec.Pump();
    EXPECT_FALSE(rec.Finish());
    CloseHandle(player);
    EXPECT_STREQ(rec.keptPath, beside.c_str());
    EXPECT_EQ(ReadAll(path), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(GetFileAttributesA((path + ".tmp").c_str()), INVALID_FILE_ATTRIBUTES);
    std::vector<uint8_t> wav = ReadAll(beside);
    ASSERT_EQ(wav.size(), 46u + 5000u * 4u);
    EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(Le32(wav, 42), 20000u);
    EXPECT_EQ(Sample(wav, 9999), RecorderSample(0.25f));
    MessageLog messages;
    IUiAnswerer* previous = UiSetAnswerer(&messages);
    ReportTakeEnd(rec);
    UiSetAnswerer(previous);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find(beside), std::string::npos) << messages.texts[0];
    DeleteFileA(beside.c_str());
    DeleteFileA(path.c_str());
}

// tonvask-addlib from outside, in a temporary working folder: a library
// made from a folder of real-world file names in mixed formats is listed by
// the program started afterwards, and every key is heard at its pitch;
// each refusal leaves tvlibs.dll and libs/ exactly as they were; and a run
// killed at any moment leaves nothing half registered.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/program.hpp"
#include "support/tempdir.hpp"
#include "support/wav.hpp"

namespace fs = std::filesystem;

namespace {

struct Result {
    int status;
    std::string output;
};

// Runs tonvask-addlib with the arguments as given, in the current folder.
Result addlib(const std::vector<std::string>& args) {
    std::string command = "'" TONVASK_ADDLIB "'";
    for (const std::string& a : args) command += " '" + a + "'";
    std::string out = runCommand(command + " 2>&1; printf '\\nstatus=%d' $?");
    size_t at = out.rfind("\nstatus=");
    return {std::stoi(out.substr(at + 8)), out.substr(0, at)};
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> all;
    for (std::string w; in >> w;) all.push_back(w);
    return all;
}

double pitchOf(int key) { return 330 + 110 * key; }

// Nine files as a sample pack ships them: blanks, long names, numbers that
// sort wrongly as text, mixed formats; and a text file that must be passed over.
void writePack(const std::string& folder) {
    struct File {
        const char* name;
        int format;
    } files[] = {
        {"01 Grand Piano - C4 (soft, 24-bit).wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {"02 Grand Piano - D4 (soft).flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"3 Grand Piano - E4.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"4 Grand Piano - F4 float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"5 Grand Piano - G4.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {"6 Grand Piano - A4.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
        {"7 Grand Piano - B4.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
        {"8 Grand Piano - C5 16-bit.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"10 Grand Piano - D5 (the tenth file, but the ninth sample).WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"11 Grand Piano - E5 beyond the ninth.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    };
    fs::create_directories(folder);
    int key = 0;
    for (const File& f : files) {
        int rate = (f.format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? 48000 : 44100;
        writeSineFile(folder + "/" + f.name, f.format, rate, key % 2 ? 2 : 1, pitchOf(key), 0.4);
        ++key;
    }
    writeFile(folder + "/9 read me first.txt", "Thank you for downloading this pack.\n");
}

// Everything below the folder: each path with its kind and content.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> all;
    std::error_code error;
    for (const auto& e : fs::recursive_directory_iterator(folder, error)) {
        std::string key = fs::relative(e.path(), folder).string();
        if (e.is_symlink())
            all[key] = "link:" + fs::read_symlink(e.path()).string();
        else if (e.is_directory())
            all[key] = "folder";
        else
            all[key] = readFile(e.path().string());
    }
    return all;
}

class AddLib : public ::testing::Test {
  protected:
    TempDir dir;
    std::string work = dir.path + "/work";
    std::string pack = dir.path + "/My Downloads/Grand Piano Pack";
    void SetUp() override {
        writePack(pack);
        fs::create_directories(work);
    }
};

TEST_F(AddLib, AFolderOfRealNamesBecomesALibraryTheProgramPlays) {
    Result r = addlib({"-C", work, "Piano", pack});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Piano"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find('\033'), std::string::npos) << "no terminal sequences";
    EXPECT_EQ(readFile(work + "/tvlibs.dll"), " 1\n Piano\n libs/piano/lib\n");
    // The tenth sample does not fit the nine keys: it is named, the text file is not.
    EXPECT_NE(
        r.output.find(
            "Left out, as nine keys are taken (1 more):\n     11 Grand Piano - E5 beyond the ninth.wav\n"),
        std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("read me"), std::string::npos) << r.output;

    Program p;
    std::string heard = dir.path + "/heard.wav";
    ASSERT_TRUE(startProgram(p, work, {"ALSOFT_CONF=" + waveBackendConf(dir.path, heard), "ALSOFT_DRIVERS"}));
    ASSERT_TRUE(waitForWindow(p)) << p.output;
    click(p, 50, 585);   // Library
    click(p, 400, 135);  // its first row
    ASSERT_TRUE(waitConsole(p, "Loading Library: Piano|", 10)) << p.output;
    readConsole(p, 0.3);
    const char* keys[] = {"a", "s", "d", "f", "g", "h", "j", "k", "l"};
    for (int key = 0; key < 9; ++key) {
        SCOPED_TRACE(keys[key]);
        ASSERT_TRUE(playAndHear(p, keys[key], heard)) << "no whole note heard";
        Pcm pcm;
        ASSERT_TRUE(readWav(heard, pcm));
        std::vector<float> x = mono(pcm);
        auto spans = soundSpans(x, pcm.rate, 0.02);
        ASSERT_FALSE(spans.empty()) << "silence";
        auto [begin, end] = spans.front();
        EXPECT_NEAR(double(end - begin) / pcm.rate, 0.4, 0.1);
        EXPECT_NEAR(dominantFrequency(x, pcm.rate, begin, end), pitchOf(key), 4.0);
    }
    EXPECT_EQ(p.output.find("Error"), std::string::npos) << p.output;
    stopProgram(p);
}

TEST_F(AddLib, EachRefusalChangesNothing) {
    // A folder that already holds libraries, one of them Piano.
    ASSERT_EQ(addlib({"-C", work, "Piano", pack + "/8 Grand Piano - C5 16-bit.wav"}).status, 0);
    fs::create_directories(work + "/libs/taken");
    writeFile(work + "/not a sample.wav", "RIFF, but only in name\n");
    fs::create_directories(work + "/empty");
    // A header over no sound, one over sound that is not there, and one over
    // 12 minutes of 48 kHz stereo (a sparse file).
    auto wav = [](uint32_t bytes) {
        auto u32 = [](uint32_t v) {
            return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        };
        return "RIFF" + u32(36 + bytes) + "WAVEfmt " + u32(16) + std::string("\1\0\2\0", 4) + u32(48000) +
               u32(192000) + std::string("\4\0\x10\0", 4) + "data" + u32(bytes);
    };
    const std::string odd = dir.path + "/odd";
    writeFile(odd + "/empty.wav", wav(0));
    writeFile(odd + "/cut.wav", wav(192000));
    writeFile(odd + "/long.wav", wav(720u * 192000));
    ASSERT_EQ(truncate((odd + "/long.wav").c_str(), 44 + 720LL * 192000), 0);
    const std::string one = pack + "/02 Grand Piano - D4 (soft).flac";
    std::vector<std::string> ten(10, one);

    struct Case {
        const char* why;
        std::vector<std::string> args;
    } cases[] = {
        {"two words", {"Grand Piano", one}},
        {"an empty name", {"", one}},
        {"a name of 32 characters", {std::string(32, 'n'), one}},
        {"a name holding ESC", {"Pi\033]0;x\007ano", one}},
        {"ten files",
         [&] {
             auto a = ten;
             a.insert(a.begin(), "Ten");
             return a;
         }()},
        {"a file that is no sample", {"Odd", one, work + "/not a sample.wav"}},
        {"a file that does not exist", {"Gone", work + "/nowhere.wav"}},
        {"a folder without samples", {"Empty", work + "/empty"}},
        {"a name already registered", {"Piano", one}},
        {"files that exist already", {"Taken", one}},
        {"a folder that holds another library", {"piano", one}},
        {"a sample with no frames", {"Empty", odd + "/empty.wav"}},
        {"a sample cut short after its header", {"Cut", odd + "/cut.wav"}},
        {"a sample longer than a note may be", {"Long", odd + "/long.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto before = snapshot(work);
        std::vector<std::string> args = {"-C", work};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = addlib(args);
        EXPECT_NE(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("not added"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find('\033'), std::string::npos) << r.output;
        EXPECT_EQ(snapshot(work), before);
    }
    // Each says what is wrong with the file, as the load report would.
    for (const auto& [name, why] : std::map<std::string, std::string>{
             {"empty.wav", "it holds no sound"},
             {"cut.wav", "it holds no sound"},
             {"long.wav",
              "it is too long for a note (12 min 00 s; a note holds at most 10 min 00 s at 48 kHz in 2 "
              "channels)"},
             {"piano", "libs/piano exists already: it holds the library Piano"}}) {
        std::vector<std::string> args = {"-C", work};
        if (name == "piano")
            args.insert(args.end(), {name, one});
        else
            args.insert(args.end(), {"X", odd + "/" + name});
        std::string said = addlib(args).output;
        EXPECT_NE(said.find(why), std::string::npos) << name << ": " << said;
    }
}

// Files of the wrong kind never hold a run (a FIFO would block it for good,
// with the writers' lock held): each is refused with its reason at once.
// And what the command echoes of its arguments shows control bytes as text.
TEST_F(AddLib, FilesOfTheWrongKindAndHostileArgumentsAreRefusedAtOnce) {
    const std::string one = pack + "/02 Grand Piano - D4 (soft).flac";
    ASSERT_EQ(mkfifo((dir.path + "/fifo.wav").c_str(), 0644), 0);
    struct Case {
        const char* label;
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {"a sample that is a FIFO", {"-C", work, "Fifo", dir.path + "/fifo.wav"}, "not added"},
        {"a sample that is a device", {"-C", work, "Zero", "/dev/zero"}, "not added"},
        {"a working folder named with escapes", {"-C", work + "/\033]0;x\007", "Esc", one}, "cannot work in"},
        {"an option of escapes", {"-\033[2J", "Esc", one}, "unknown option -\\x1b[2J"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string command = "timeout 20 '" TONVASK_ADDLIB "'";
        for (const std::string& a : c.args) command += " '" + a + "'";
        std::string out = runCommand(command + " 2>&1; echo status=$?");
        EXPECT_NE(out.find(c.said), std::string::npos) << out;
        EXPECT_EQ(out.find('\033'), std::string::npos) << out;
        // Refused (1, or 2 for a usage error), and not 124: it did not hang.
        EXPECT_TRUE(out.find("status=1\n") != std::string::npos ||
                    out.find("status=2\n") != std::string::npos)
            << out;
    }
    // The registration file a FIFO: refused with the reason, and no writer
    // after it waits.
    ASSERT_EQ(mkfifo((work + "/tvlibs.dll").c_str(), 0644), 0);
    std::string out = runCommand("timeout 20 '" TONVASK_ADDLIB "' -C '" + work + "' Fifo '" + one +
                                 "' 2>&1; echo status=$?");
    EXPECT_NE(out.find("tvlibs.dll cannot be saved: it is not a regular file; nothing was changed\nstatus=1"),
              std::string::npos)
        << out;
    EXPECT_FALSE(fileExists(work + "/.tvlibs.lock"));
}

// A display name that fits a slot is taken even where its folder's name
// must be shorter than it, so that the sample paths fit.
TEST_F(AddLib, ALongNameGetsAShorterFolder) {
    Result r =
        addlib({"-C", work, "ColomboAcousticDrumkitDeluxe", pack + "/02 Grand Piano - D4 (soft).flac"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(readFile(work + "/tvlibs.dll"),
              " 1\n ColomboAcousticDrumkitDeluxe\n libs/colomboacousticdrum/lib\n");
    EXPECT_TRUE(fileExists(work + "/libs/colomboacousticdrum/a.flac"));
    // Fewer than nine: the keys left without a sample are named.
    EXPECT_NE(
        r.output.find("No sample for the keys s d f g h j k l: they keep the sound of the library loaded "
                      "before."),
        std::string::npos)
        << r.output;
}

// NAME may hold any letters: its folder keeps them folded to ASCII by the
// C library's table, and the name is registered as typed.
TEST_F(AddLib, AccentedNamesKeepTheirLettersInTheFolderName) {
    const std::string one = pack + "/02 Grand Piano - D4 (soft).flac";
    struct Case {
        const char* name;
        const char* folder;
    } cases[] = {{"Fl\xc3\xb6jt", "flojt"},
                 {"\xc5\xa0koda", "skoda"},
                 {"Stra\xc3\x9f"
                  "e",
                  "strasse"},
                 {"\xc3\x89t\xc3\xa9", "ete"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        Result r = addlib({"-C", work, c.name, one});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(fileExists(work + "/libs/" + c.folder + "/a.flac")) << r.output;
        EXPECT_NE(readFile(work + "/tvlibs.dll").find(std::string(" ") + c.name + "\n"), std::string::npos);
    }
}

TEST_F(AddLib, AFullCatalogueOrAFileThatCannotBeRewrittenIsRefused) {
    const std::string one = pack + "/02 Grand Piano - D4 (soft).flac";
    std::string full = " 10000\n";
    for (int i = 0; i < 10000; ++i) full += " N" + std::to_string(i) + "\n";
    for (int i = 0; i < 10000; ++i) full += " P" + std::to_string(i) + "\n";
    const std::string lossy = " 1\n Far\n /home/someone/Music/tonvask/libs/grand-piano.lib\n";
    for (const std::string& registration : {full, lossy}) {
        writeFile(work + "/tvlibs.dll", registration);
        auto before = snapshot(work);
        Result r = addlib({"-C", work, "Piano", one});
        EXPECT_NE(r.status, 0) << r.output;
        EXPECT_EQ(snapshot(work), before) << r.output;
    }
}

// Killed at any moment while it copies a large pack, the command leaves
// tvlibs.dll either as it was or with the whole library registered.
TEST_F(AddLib, AnInterruptedRunLeavesNothingHalfRegistered) {
    std::string big = dir.path + "/big";
    fs::create_directories(big);
    for (int i = 0; i < 9; ++i) writeSineWav(big + "/" + std::to_string(i) + ".wav", pitchOf(i), 60.0);
    writeFile(work + "/tvlibs.dll", " 0\n");
    for (int delayMs : {2, 10, 30, 60, 100, 150, 250, 400}) {
        SCOPED_TRACE(delayMs);
        pid_t child = fork();
        if (child == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execl(TONVASK_ADDLIB, TONVASK_ADDLIB, "-C", work.c_str(), "Big", big.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        std::string registration = readFile(work + "/tvlibs.dll");
        if (registration == " 0\n") continue;
        ASSERT_EQ(registration, " 1\n Big\n libs/big/lib\n");
        EXPECT_EQ(words(readFile(work + "/libs/big/lib")).size(), 9u) << "registered, so complete";
        for (const char k : std::string("asdfghjkl"))
            EXPECT_TRUE(fileExists(work + "/libs/big/" + k + ".wav"));
        return;  // it finished before the kill: nothing more to try
    }
}

// Nine long samples, whose copy and flush take a while.
std::string writeBigPack(const std::string& base) {
    std::string big = base + "/big";
    fs::create_directories(big);
    for (int i = 0; i < 9; ++i) writeSineWav(big + "/" + std::to_string(i) + ".wav", pitchOf(i), 60.0);
    return big;
}

// Hidden copies in libs/.
std::vector<std::string> hiddenCopies(const std::string& work) {
    std::vector<std::string> copies;
    std::error_code error;
    for (const auto& e : fs::directory_iterator(work + "/libs", error))
        if (e.path().filename().string().rfind(".tonvask-copy.", 0) == 0) copies.push_back(e.path().string());
    return copies;
}

// Starts tonvask-addlib for `name` from `samples` in `work` and returns its
// process once a hidden copy more than `before` is there (or 0 if it ended
// first).
pid_t startedCopying(const std::string& work, const char* name, const std::string& samples, size_t before = 0,
                     const std::string& out = "/dev/null") {
    pid_t child = fork();
    if (child == 0) {
        int said = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(said, 1);
        dup2(said, 2);
        execl(TONVASK_ADDLIB, TONVASK_ADDLIB, "-C", work.c_str(), name, samples.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 60000; ++i) {
        if (hiddenCopies(work).size() > before) return child;
        if (waitpid(child, nullptr, WNOHANG) == child) return 0;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return child;
}

// Interrupted during its copy: SIGINT, SIGTERM and SIGHUP take the hidden
// copy away at once; after SIGKILL, the next run (even one refused) does.
TEST_F(AddLib, AnInterruptedCopyLeavesNothingBehind) {
    const std::string big = writeBigPack(dir.path);
    writeFile(work + "/tvlibs.dll", " 0\n");
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        pid_t child = startedCopying(work, "Big", big);
        ASSERT_NE(child, 0) << "it ended before its copy was seen";
        kill(child, sig);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(readFile(work + "/tvlibs.dll"), " 0\n");
        EXPECT_FALSE(fs::exists(work + "/libs/big"));
        if (sig == SIGKILL) {
            EXPECT_EQ(hiddenCopies(work).size(), 1u);
            Result later = addlib({"-C", work, "Later", dir.path + "/no such folder"});
            EXPECT_EQ(later.status, 1) << later.output;
        }
        EXPECT_EQ(hiddenCopies(work), std::vector<std::string>{});
    }
}

// In a shared folder whose libs/ another user may change (writable by all,
// without the sticky bit), that user moves the hidden copy aside while it
// is filled and puts a link to the victim's own folder in its place.
// Nothing of the victim's outside the library changes, whether the run
// goes on (it refuses, saying why) or the victim presses Ctrl-C; and
// another user's copy left in libs/ is theirs, which no sweep removes.
TEST_F(AddLib, AnotherUsersSwapOfTheHiddenCopyTouchesNothingOfTheVictims) {
    if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    SharedDir everyones("tonvask-shared");
    ASSERT_FALSE(everyones.path.empty());
    const std::string base = everyones.path;
    const std::string shared = base + "/work", libs = shared + "/libs", victim = base + "/victim";
    writeFile(shared + "/tvlibs.dll", " 0\n");
    fs::create_directories(libs);
    chmod(shared.c_str(), 0777);
    chmod(libs.c_str(), 0777);
    writeFile(victim + "/notes.txt", "my notes\n");
    writeSineWav(victim + "/keys/a.wav", 440, 0.1);
    writeFile(victim + "/keys/lib", "keys/a.wav\n");
    const std::string theirs = libs + "/.tonvask-copy.theirs";
    fs::create_directory(theirs);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    const std::string big = writeBigPack(dir.path);
    // The victim's folder as paths, kinds, sizes and digests: short to show.
    auto fingerprint = [&] {
        std::string all;
        for (const auto& [path, content] : snapshot(victim))
            all += path + " " + std::to_string(content.size()) + " " +
                   std::to_string(std::hash<std::string>{}(content)) + "\n";
        return all;
    };
    const std::string before = fingerprint();
    for (bool interrupted : {false, true}) {
        SCOPED_TRACE(interrupted ? "with Ctrl-C" : "without");
        const std::string out = dir.path + "/out";
        pid_t child = startedCopying(shared, "Big", big, 1, out);
        ASSERT_NE(child, 0) << "it ended before its copy was seen";
        kill(child, SIGSTOP);
        std::string copy;
        for (const std::string& c : hiddenCopies(shared))
            if (c != theirs) copy = c;
        ASSERT_FALSE(copy.empty());
        EXPECT_EQ(
            runCommand("setpriv --reuid=65534 --regid=65534 --clear-groups sh -c \"mv '" + copy + "' '" +
                       libs + "/moved' && ln -s '" + victim + "/keys' '" + copy + "'\" 2>&1; echo $?"),
            "0\n");
        if (interrupted) kill(child, SIGINT);
        kill(child, SIGCONT);
        int status = 0;
        waitpid(child, &status, 0);
        if (interrupted) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
            EXPECT_NE(readFile(out).find("was moved or replaced by someone else"), std::string::npos)
                << readFile(out);
        }
        EXPECT_EQ(fingerprint(), before);
        EXPECT_EQ(readFile(shared + "/tvlibs.dll"), " 0\n");
        EXPECT_FALSE(fs::exists(libs + "/big"));
        EXPECT_TRUE(fs::is_directory(theirs));
        fs::remove(copy);
        fs::remove_all(libs + "/moved");
    }
}

// A run killed between placing its library and registering it leaves the
// folder with its mark: the next run of that name takes it away and
// registers its own, where the same folder without the mark (the user's
// own) is refused.
TEST_F(AddLib, ALibraryPlacedButNeverRegisteredBlocksNoName) {
    writeFile(work + "/tvlibs.dll", " 0\n");
    writeFile(work + "/libs/piano/lib", "libs/piano/a.wav\n");
    Result refused = addlib({"-C", work, "Piano", pack});
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("libs/piano exists already"), std::string::npos) << refused.output;
    writeFile(work + "/libs/piano/.unregistered", "");
    Result made = addlib({"-C", work, "Piano", pack});
    EXPECT_EQ(made.status, 0) << made.output;
    EXPECT_EQ(readFile(work + "/tvlibs.dll"), " 1\n Piano\n libs/piano/lib\n");
    EXPECT_EQ(words(readFile(work + "/libs/piano/lib")).size(), 9u);
    EXPECT_FALSE(fs::exists(work + "/libs/piano/.unregistered"));
}

// The copy holds no lock: while one run is stopped in the middle of its
// copy, another registers at once, and the first then registers too.
TEST_F(AddLib, ACopyInProgressHoldsNoOneUp) {
    const std::string big = writeBigPack(dir.path);
    writeFile(work + "/tvlibs.dll", " 0\n");
    pid_t slow = startedCopying(work, "Big", big);
    ASSERT_NE(slow, 0) << "it ended before its copy was seen";
    kill(slow, SIGSTOP);
    Result quick = addlib({"-C", work, "Quick", pack});
    kill(slow, SIGCONT);
    int status = 0;
    waitpid(slow, &status, 0);
    EXPECT_EQ(quick.status, 0) << quick.output;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(words(readFile(work + "/tvlibs.dll")),
              (std::vector<std::string>{"2", "Quick", "Big", "libs/quick/lib", "libs/big/lib"}));
}

// A full disk stops the copy: one line that says so with the system's
// reason, and nothing left of the attempt.
TEST_F(AddLib, AFullDiskIsOneLineAndLeavesNothing) {
    if (geteuid() != 0 || runCommand("unshare --mount true 2>&1; echo $?") != "0\n")
        GTEST_SKIP() << "a small disk of its own needs root and mount namespaces";
    const std::string big = writeBigPack(dir.path);
    const std::string small = dir.path + "/small";
    fs::create_directories(small);
    std::string out = runCommand("unshare --mount sh -c \"mount -t tmpfs -o size=8m tmpfs '" + small +
                                 "' && mkdir '" + small + "/work' && echo ' 0' > '" + small +
                                 "/work/tvlibs.dll' && '" TONVASK_ADDLIB "' -C '" + small + "/work' Big '" +
                                 big + "'; echo status=\\$?; ls -A '" + small + "/work'\"");
    EXPECT_NE(out.find("tonvask-addlib: not added: cannot copy " + big), std::string::npos) << out;
    EXPECT_NE(out.find("(No space left on device); nothing was changed\nstatus=1\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.substr(out.find("status=1\n") + 9), "tvlibs.dll\n") << "what is left: " << out;
}

// Before the registration names the library, everything it is made of is
// on disk: each copied sample and the library file, the folder they were
// made in, libs/ that it was renamed into, and the working folder that
// libs/ was made in. Watched from outside through the system calls.
TEST_F(AddLib, EverythingMadeIsFlushedBeforeTheRegistration) {
    if (runCommand("command -v strace").empty())
        GTEST_SKIP() << "strace is not installed (tools/install-deps --test)";
    writeFile(work + "/tvlibs.dll", " 0\n");
    const std::string trace = dir.path + "/trace";
    // LeakSanitizer cannot work under a tracer; a sanitized build checks leaks in the other tests.
    std::string out =
        runCommand("ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -y -o '" + trace +
                   "' -e trace=fsync,fdatasync,rename,renameat,renameat2 '" TONVASK_ADDLIB "' -C '" + work +
                   "' Piano '" + pack + "' 2>&1; echo status=$?");
    ASSERT_NE(out.find("status=0"), std::string::npos) << out;
    // The paths flushed before tvlibs.dll was renamed into place, and that rename.
    std::vector<std::string> flushed;
    bool registered = false;
    std::istringstream lines(readFile(trace));
    for (std::string line; std::getline(lines, line);) {
        if (line.find("rename") != std::string::npos && line.find("\"tvlibs.dll\")") != std::string::npos) {
            registered = true;
            break;
        }
        size_t at = line.find("sync(");
        size_t from = line.find('<', at), to = line.find(">)", from);
        if (at != std::string::npos && from != std::string::npos && to != std::string::npos &&
            line.find("= 0") != std::string::npos)
            flushed.push_back(line.substr(from + 1, to - from - 1));
    }
    ASSERT_TRUE(registered) << readFile(trace);
    auto flushedOne = [&](const std::string& wanted) {
        for (const std::string& f : flushed)
            if (f == wanted) return true;
        return false;
    };
    // The hidden copy's name: libs/.tonvask-copy.PID, renamed to libs/piano.
    std::string staged;
    for (const std::string& f : flushed)
        if (f.find(work + "/libs/.tonvask-copy.") == 0) staged = f.substr(0, f.find('/', work.size() + 6));
    ASSERT_FALSE(staged.empty()) << readFile(trace);
    for (const auto& entry : fs::directory_iterator(work + "/libs/piano"))
        EXPECT_TRUE(flushedOne(staged + "/" + entry.path().filename().string())) << entry.path();
    EXPECT_TRUE(flushedOne(staged)) << "the folder the library was made in";
    EXPECT_TRUE(flushedOne(work + "/libs")) << "libs/, which it was renamed into";
    EXPECT_TRUE(flushedOne(work)) << "the working folder, where libs/ was made";
}

}  // namespace

// The scan's console report, clears included, as a terminal sees it, and
// loading a library's nine sample paths into keys.
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "catalogue_fixture.hpp"
#include "support/pty.hpp"
#include "support/wav.hpp"

namespace {

const std::string PROGRESS = "Initializing:|Finding Libraries|Loading Libraries|Closing Stream";

std::string missing(const std::string& name) {
    return "Error...\n\nThe library: " + name + " cannot be found...\n\n";
}

TEST_F(CatalogueTest, FindReportsAnEmptyCatalogue) {
    writeFile("tvlibs.dll", " 0\n");
    EXPECT_EQ(captureOnPty(find), PROGRESS + CLEAR + "Validating Libraries: OK\n\n" + CLEAR + BANNER);
}

// In a log (a file or a pipe) each clear is a line break, so the steps
// stand on lines of their own; on a terminal they are the clears above.
TEST_F(CatalogueTest, FindWritesALogAsLines) {
    writeFile("tvlibs.dll", layout({"A"}, {"libs/a"}));
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        if (!std::freopen("log.txt", "w", stdout)) _exit(2);
        find();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(readFile("log.txt"),
              PROGRESS + "\nValidating Libraries:" + missing("A") + " OK\n\n\n" + BANNER);
}

TEST_F(CatalogueTest, FindReportsEveryLibraryFound) {
    writeFile("tvlibs.dll", layout({"A", "B"}, {"libs/a", "libs/b"}));
    writeFile("libs/a", "");
    writeFile("libs/b", "");
    EXPECT_EQ(captureOnPty(find), PROGRESS + CLEAR + "Validating Libraries: OK\n\n" + CLEAR + BANNER);
}

TEST_F(CatalogueTest, FindReportsMissingLibrariesInOrder) {
    writeFile("tvlibs.dll", layout({"A", "B", "C", "D"}, {"libs/a", "libs/b", "libs/c", "libs/d"}));
    writeFile("libs/a", "");
    writeFile("libs/c", "");
    // The child reports the count it read after the scan's own output.
    EXPECT_EQ(captureOnPty(+[] {
                  find();
                  std::printf("libs=%d", libs);
              }),
              PROGRESS + CLEAR + "Validating Libraries:" + missing("B") + missing("D") + " OK\n\n" + CLEAR +
                  BANNER + "libs=4");
}

const char* const NINE = "s0.wav\ns1.wav\ns2.wav\ns3.wav\ns4.wav\ns5.wav\ns6.wav\ns7.wav\ns8.wav\n";

class Load : public CatalogueTest {
  protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        writeFile("tvlibs.dll", layout({"Nine", "Five", "OneLine", "Eleven", "Gone", "Long", "Blank"},
                                       {"libs/nine", "libs/five", "libs/one", "libs/eleven", "libs/gone",
                                        "libs/long", ""}));
        writeFile("libs/nine", NINE);
        writeFile("libs/five", "f0 f1\n\n  f2\r\nf3 f4");
        writeFile("libs/one", "o0 o1 o2 o3 o4 o5 o6 o7 o8");
        writeFile("libs/eleven", "e0 e1 e2 e3 e4 e5 e6 e7 e8 e9 e10");
        writeFile("libs/long", std::string(40, 'w') + " short");
        for (int i = 0; i < 9; ++i) writeSineWav("s" + std::to_string(i) + ".wav", 440, 0.05);
    }
    static void expectKeys(const std::vector<std::string>& want) {
        for (int i = 0; i < 9; ++i) EXPECT_EQ(keys[i], want[i]) << "key " << i;
        EXPECT_STREQ(keys[9], "") << "only slots 0 to 8 are used";
    }
};

TEST_F(Load, ReadsNineWordsAndKeepsSlotsAShortFileMisses) {
    quietly([] { load(0); });
    expectKeys({"s0.wav", "s1.wav", "s2.wav", "s3.wav", "s4.wav", "s5.wav", "s6.wav", "s7.wav", "s8.wav"});
    quietly([] { load(1); });
    expectKeys({"f0", "f1", "f2", "f3", "f4", "s5.wav", "s6.wav", "s7.wav", "s8.wav"});
    quietly([] { load(2); });
    expectKeys({"o0", "o1", "o2", "o3", "o4", "o5", "o6", "o7", "o8"});
    quietly([] { load(3); });
    expectKeys({"e0", "e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8"});
    quietly([] { load(5); });
    expectKeys({std::string(31, 'w'), "short", "e2", "e3", "e4", "e5", "e6", "e7", "e8"});
    EXPECT_EQ(libs, 7);
}

TEST_F(Load, ReportsTheProgressAndEndsOnTheBanner) {
    std::string out = captureOnPty(+[] { load(0); });
    std::string tail = "\nLoading Library: Nine|Reading File|Loading Information|Loading Complete|\n\n";
    EXPECT_EQ(out.substr(out.size() - tail.size() - CLEAR.size() - std::string(BANNER).size()),
              tail + CLEAR + BANNER);
}

// A library that will not open keeps keys as they were, and says so below
// the banner, where the message stays readable.
TEST_F(Load, UnopenableLibraryKeepsKeysAndSaysWhich) {
    struct Case {
        int row;
        std::string message;
    };
    const Case cases[] = {
        {4, "Error...\n\nThe library: Gone could not be opened...\n\n"},
        {6, "Error...\n\nThe library: Blank could not be opened...\n\n"},
        {12, "Error...\n\nNo library is registered at index 12...\n\n"},
        // Beyond the count, though the slot still names a readable file.
        {8, "Error...\n\nNo library is registered at index 8...\n\n"},
        {-1, "Error...\n\nNo library is registered at index -1...\n\n"},
        {MAX_LIBS, "Error...\n\nNo library is registered at index 10000...\n\n"},
    };
    lib_name[12][0] = libraries[12][0] = '\0';  // a row below the last library, as at start
    writeFile(libraries[8], "x0 x1 x2 x3 x4 x5 x6 x7 x8");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        static int row;
        row = c.row;
        std::string out = captureOnPty(+[] { load(row); });
        std::string end = CLEAR + BANNER + c.message;
        ASSERT_GE(out.size(), end.size());
        EXPECT_EQ(out.substr(out.size() - end.size()), end);
        quietly([&] { load(c.row); });
        expectKeys({"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8"});
    }
}

// After the banner, one line for each sample of the library that cannot
// play, in key order; playable samples and the keys the file did not reach
// are not mentioned.
TEST_F(Load, SaysWhichSamplesCannotPlay) {
    const std::string cut = "samples/mypack/1_c4_24bit_stereo_.wav";  // 37 characters
    writeSineWav(cut, 440, 0.05);
    writeSineWav(cut.substr(0, 31), 440, 0.05);  // even the cut path playing is no excuse
    writeFile("posing.wav", "RIFF? no, just text\n");
    writeFile("tvlibs.dll", layout({"Mixed"}, {"libs/mixed"}));
    writeFile("libs/mixed", "s0.wav " + cut + " s2.wav missing.wav posing.wav s5.wav s6.wav");
    std::string out = captureOnPty(+[] { load(0); });
    std::string end = CLEAR + BANNER + "The sample of key s, " + cut.substr(0, 31) +
                      "..., cannot be played: its path is longer than 31 characters (it was cut)...\n"
                      "The sample of key f, missing.wav, cannot be played: the file does not exist or cannot "
                      "be read...\n"
                      "The sample of key g, posing.wav, cannot be played: it is no sample file Tonvask can "
                      "read...\n";
    ASSERT_GE(out.size(), end.size()) << out;
    EXPECT_EQ(out.substr(out.size() - end.size()), end);
}

// A library file of one word of 30 MB: read past, not kept, and the
// report shows only what its slot holds.
TEST_F(Load, AHugeWordIsReadPastAndShownAsItsSlot) {
    writeFile("tvlibs.dll", layout({"Huge"}, {"libs/huge"}));
    writeFile("libs/huge", std::string(30u << 20, 'w') + " s1.wav\n");
    std::string out = captureOnPty(+[] { load(0); });
    EXPECT_LT(out.size(), 4096u) << "the console got " << out.size() << " bytes";
    EXPECT_NE(out.find("The sample of key a, " + std::string(31, 'w') +
                       "..., cannot be played: its path is longer "
                       "than 31 characters (it was cut)...\n"),
              std::string::npos)
        << out.substr(0, 400);
}

TEST_F(Load, WithoutARegistrationFileUsesTheCatalogueInMemory) {
    std::remove("tvlibs.dll");
    std::snprintf(libraries[1], NAME_SLOT, "libs/five");
    quietly([] { load(1); });
    expectKeys({"f0", "f1", "f2", "f3", "f4", "k5", "k6", "k7", "k8"});
}

// Names print as the terminal shows them: UTF-8 as it is, and a byte of an
// older Latin-1 file as its letter in UTF-8, never as an escape.
TEST_F(CatalogueTest, NamesPrintAsTheirLetters) {
    writeFile("tvlibs.dll", layout({"Fl\xc3\xb6jt", "Bl\xe5sa"}, {"libs/a", "libs/b"}));
    writeFile("libs/a", "");
    writeFile("libs/b", "");
    std::string utf8 = captureOnPty(+[] { load(0); });
    EXPECT_NE(utf8.find("Loading Library: Fl\xc3\xb6jt|"), std::string::npos) << utf8;
    std::string latin1 = captureOnPty(+[] { load(1); });
    EXPECT_NE(latin1.find("Loading Library: Bl\xc3\xa5sa|"), std::string::npos) << latin1;
}

// Names come from files: their control bytes must reach the terminal as
// visible escapes, never as sequences it would obey.
TEST_F(CatalogueTest, NamesFromFilesCannotDriveTheTerminal) {
    const std::string title = "\033]0;PWNED\007", csi = "\033[2J\x9b";
    writeFile("tvlibs.dll", layout({title, "Ok" + csi, "T\xc2\x9bX"}, {"libs/gone", "libs/ok", "libs/c1"}));
    writeFile("libs/ok", "s\033[31m.wav");
    writeFile("libs/c1", "");
    std::string scan = captureOnPty(find);
    EXPECT_NE(scan.find("The library: \\x1b]0;PWNED\\x07 cannot be found..."), std::string::npos) << scan;
    std::string loaded = captureOnPty(+[] { load(1); });
    EXPECT_NE(loaded.find("Loading Library: Ok\\x1b[2J\\x9b|"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("The sample of key a, s\\x1b[31m.wav, cannot be played"), std::string::npos)
        << loaded;
    std::string gone = captureOnPty(+[] { load(0); });
    EXPECT_NE(gone.find("The library: \\x1b]0;PWNED\\x07 could not be opened"), std::string::npos) << gone;
    std::string c1 = captureOnPty(+[] { load(2); });
    EXPECT_NE(c1.find("Loading Library: T\\xc2\\x9bX|"), std::string::npos) << c1;
    for (const std::string& out : {scan, loaded, gone, c1}) {
        // The program's own sequences are the clears; no other ESC or BEL.
        std::string rest = out;
        for (size_t at; (at = rest.find(CLEAR)) != std::string::npos;) rest.erase(at, CLEAR.size());
        EXPECT_EQ(rest.find_first_of("\033\007\x9b"), std::string::npos) << rest;
    }
}

}  // namespace

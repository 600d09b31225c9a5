// Adding and removing libraries: the rewritten registration file byte for
// byte, input the format cannot hold refused, and a rewrite that cannot be
// completed leaving the old file and the catalogue as they were.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "catalogue_fixture.hpp"
#include "platform/console.hpp"
#include "support/program.hpp"
#include "support/pty.hpp"
#include "support/wav.hpp"

namespace fs = std::filesystem;

namespace {

const std::string AB = layout({"A", "B"}, {"libs/a", "libs/b"});
const std::string ABC = layout({"A", "B", "C"}, {"libs/a", "libs/b", "libs/c"});

int filesInFolder(const std::string& folder = ".") {
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

TEST_F(CatalogueTest, AddAppendsInTheProgramsLayout) {
    writeFile("tvlibs.dll", AB);
    chmod("tvlibs.dll", 0640);
    quietly([] { add_Lib("C", "c"); });
    EXPECT_EQ(readFile("tvlibs.dll"), ABC);
    EXPECT_EQ(libs, 3);
    EXPECT_STREQ(lib_name[2], "n2") << "the new entry goes to the file only";
    struct stat st;
    ASSERT_EQ(stat("tvlibs.dll", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the rewrite keeps the file's permissions";
    EXPECT_EQ(filesInFolder(), 1) << "no temporary file is left behind";

    quietly([] { add_Lib("D", "libs/d"); });
    EXPECT_EQ(readFile("tvlibs.dll"),
              layout({"A", "B", "C", "D"}, {"libs/a", "libs/b", "libs/c", "libs/libs/d"}));
}

TEST_F(CatalogueTest, ARegistrationFileKeptElsewhereStaysLinked) {
    writeFile("kept/tvlibs.dll", AB);
    ASSERT_EQ(symlink("kept/tvlibs.dll", "tvlibs.dll"), 0);
    quietly([] { add_Lib("C", "c"); });
    EXPECT_TRUE(fs::is_symlink("tvlibs.dll"));
    EXPECT_EQ(readFile("kept/tvlibs.dll"), ABC);
    EXPECT_EQ(filesInFolder("kept"), 1);
}

TEST_F(CatalogueTest, FirstAddOnAFreshStartCreatesTheFile) {
    clearCatalogue();
    quietly([] { add_Lib("Piano", "piano"); });
    EXPECT_EQ(readFile("tvlibs.dll"), " 1\n Piano\n libs/piano\n");
    quietly([] { add_Lib("Drums", "drums"); });
    EXPECT_EQ(readFile("tvlibs.dll"), " 2\n Piano\n Drums\n libs/piano\n libs/drums\n");
}

TEST_F(CatalogueTest, AddAcceptsTheLongestWordsThatFit) {
    writeFile("tvlibs.dll", AB);
    const std::string name(31, 'N'), file(26, 'f');
    static const std::string* args[2];
    args[0] = &name, args[1] = &file;
    quietly([] { add_Lib(args[0]->c_str(), args[1]->c_str()); });
    EXPECT_EQ(readFile("tvlibs.dll"), layout({"A", "B", name}, {"libs/a", "libs/b", "libs/" + file}));
    quietly(find);
    EXPECT_EQ(lib_name[2], name);
    EXPECT_EQ(libraries[2], "libs/" + file);
}

// Rows are kept byte for byte by every rewrite, whatever their encoding: a
// name of an older Latin-1 file beside UTF-8 ones, through a Save and a
// Remove of other rows.
TEST_F(CatalogueTest, RowsKeepTheirBytesThroughSaveAndRemove) {
    const std::vector<std::string> names = {"Bl\xe5sa", "Fl\xc3\xb6jt", "Gone"};
    writeFile("tvlibs.dll", layout(names, {"libs/bl\xe5sa", "libs/fl\xc3\xb6jt", "libs/gone"}));
    quietly([] { add_Lib("\xc5\xa0koda", "\xc5\xa1koda"); });
    quietly([] {
        findGLUT();
        rev_lib(2);
    });
    EXPECT_EQ(readFile("tvlibs.dll"), layout({"Bl\xe5sa", "Fl\xc3\xb6jt", "\xc5\xa0koda"},
                                             {"libs/bl\xe5sa", "libs/fl\xc3\xb6jt", "libs/\xc5\xa1koda"}));
}

// A registration file holding what a rewrite would not write back: every
// writer (Save, Remove, tonvask-addlib) refuses with the reason and what
// to do about it, and the file stays as it was, byte for byte.
TEST_F(CatalogueTest, EveryWriterRefusesAFileItWouldNotWriteBack) {
    struct Case {
        const char* label;
        std::string content;
        bool throughLink;  // tvlibs.dll links to the file
        const char* reason;
    };
    const Case cases[] = {
        {"words after the entries", AB + " my notes on these two\n", false,
         "it holds words after its 2 libraries, which a rewrite would lose; move them to a file of their "
         "own, or "
         "correct the count, then try again"},
        {"a first word that is no count", " my own words\n A\n libs/a\n", false,
         "its first word is not a count of libraries; make it the number of libraries the file names"},
        {"a negative count", " -1 my own words\n", false, "its count, -1, is negative"},
        {"a link to a text file", "Shopping: milk, eggs, 2 lemons\n", true, "its first word is not a count"},
    };
    fs::create_directories("pack");
    writeSineWav("pack/1.wav", 440, 0.05);
    const std::string file = "tvlibs.dll";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all("notes");
        fs::remove(file);
        const std::string real = c.throughLink ? "notes/shopping.txt" : file;
        writeFile(real, c.content);
        if (c.throughLink) {
            ASSERT_EQ(symlink(real.c_str(), file.c_str()), 0);
        }
        std::string said;
        consoleCapture(&said);
        add_Lib("C", "c");
        consoleCapture(nullptr);
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        // A Remove says the same, where the list has a row to remove.
        said.clear();
        consoleCapture(&said);
        findGLUT();
        rev_lib(0);
        consoleCapture(nullptr);
        EXPECT_TRUE(libs == 0 || said.find(c.reason) != std::string::npos) << said;
        EXPECT_EQ(readFile(real), c.content);
        EXPECT_EQ(fs::is_symlink(file), c.throughLink);
        std::string added = runCommand("'" TONVASK_ADDLIB "' -C . Mine pack 2>&1; echo status=$?");
        EXPECT_NE(added.find(c.reason), std::string::npos) << added;
        EXPECT_NE(added.find("status=1"), std::string::npos) << added;
        EXPECT_EQ(readFile(real), c.content);
        EXPECT_FALSE(fs::exists("libs/mine"));
    }
}

TEST_F(CatalogueTest, RemoveRewritesTheRest) {
    const std::vector<std::string> abc = {"A", "B", "C"};
    struct Case {
        const char* label;
        std::string before;
        int index;
        std::vector<std::string> names;  // remaining, in memory and in the file
    };
    const Case cases[] = {
        {"first", ABC, 0, {"B", "C"}},
        {"last", ABC, 2, {"A", "B"}},
        {"middle", ABC, 1, {"A", "C"}},
        {"the only one", layout({"A"}, {"libs/a"}), 0, {}},
        {"no entry behind the row", ABC, 3, abc},
        {"a row far below", ABC, 12, abc},
        {"a negative index", ABC, -1, abc},
        {"words after the last path keep the file as it is", ABC + " junk\n", 2, abc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fillEarlier();
        writeFile("tvlibs.dll", c.before);
        static int index;
        index = c.index;
        quietly([] {
            findGLUT();  // the Remove Library panel shows the rows
            rev_lib(index);
        });
        std::vector<std::string> paths;
        for (const auto& n : c.names) paths.push_back("libs/" + std::string(1, char(n[0] - 'A' + 'a')));
        bool removed = c.names.size() < 3;
        EXPECT_EQ(readFile("tvlibs.dll"), removed ? layout(c.names, paths) : c.before);
        ASSERT_EQ(libs, int(c.names.size()));
        for (int i = 0; i < libs; ++i) {
            EXPECT_EQ(lib_name[i], c.names[i]);
            EXPECT_EQ(libraries[i], paths[i]);
        }
        if (removed) {
            EXPECT_STREQ(lib_name[libs], "") << "the freed slot is emptied";
            EXPECT_STREQ(libraries[libs], "");
        }
    }
}

// Two libraries of one name, told apart by their files: window 1 shows
// both; another window removes the first, and window 1's click on its
// first row, which still shows the one removed, removes nothing: the one
// of the same name now at that index is not the one it showed.
TEST_F(CatalogueTest, AStaleRowNeverRemovesAnotherOfTheSameName) {
    const std::string both = " 3\n Piano\n Piano\n Drums\n libs/a\n libs/b\n libs/d\n";
    const std::string afterOther = " 2\n Piano\n Drums\n libs/b\n libs/d\n";
    writeFile("tvlibs.dll", both);
    quietly(findGLUT);  // window 1 opens Rmv. Lib.
    writeFile("tvlibs.dll", afterOther);
    std::string out = captureOnPty(+[] { rev_lib(0); });
    EXPECT_NE(out.find("The library list has changed; nothing was removed. Open Rmv. Lib. again"),
              std::string::npos)
        << out;
    EXPECT_EQ(readFile("tvlibs.dll"), afterOther);
    // Opened again, the row shows the library that is there, and removes it.
    quietly([] {
        findGLUT();
        rev_lib(0);
    });
    EXPECT_EQ(readFile("tvlibs.dll"), " 1\n Drums\n libs/d\n");
}

// A name already registered is refused, with its reason; a file that
// holds two of one name is read and rewritten as it is.
TEST_F(CatalogueTest, AddRefusesANameAlreadyRegistered) {
    writeFile("tvlibs.dll", AB);
    std::string out = captureOnPty(+[] { add_Lib("B", "other"); });
    EXPECT_NE(out.find("The library was not added: a library named B is registered already"),
              std::string::npos)
        << out;
    EXPECT_EQ(readFile("tvlibs.dll"), AB);
}

TEST_F(CatalogueTest, RemoveOnAFreshStartWritesNothing) {
    clearCatalogue();
    quietly([] { removeAsShown(0); });
    EXPECT_FALSE(fileExists("tvlibs.dll"));
}

struct Refused {
    const char* label;
    std::string name, file;
    const char* why;
};

const Refused REFUSED[] = {
    {"empty mask name", "", "c", "the mask name is empty"},
    {"blank in the mask name", "C D", "c", "the mask name holds a blank or a control character"},
    {"tab in the mask name", "C\t", "c", "the mask name holds a blank or a control character"},
    {"escape in the mask name", "C\033", "c", "the mask name holds a blank or a control character"},
    {"mask name of 32", std::string(32, 'N'), "c", "the mask name is longer than 31 characters"},
    {"empty file name", "C", "", "the file name is empty"},
    {"blank in the file name", "C", "c d", "the file name holds a blank or a control character"},
    {"line feed in the file name", "C", "c\nd", "the file name holds a blank or a control character"},
    {"delete in the file name", "C", "c\x7f", "the file name holds a blank or a control character"},
    {"file name of 27 behind libs/", "C", std::string(27, 'f'),
     "the file name is longer than 31 characters with libs/"},
};

TEST_F(CatalogueTest, AddRefusesWhatTheFormatCannotHold) {
    for (const Refused& r : REFUSED) {
        SCOPED_TRACE(r.label);
        writeFile("tvlibs.dll", AB);
        libs = 5;
        static const Refused* current;
        current = &r;
        std::string out = captureOnPty(+[] { add_Lib(current->name.c_str(), current->file.c_str()); });
        std::string end = BANNER + std::string("Error...\n\nThe library was not added: ") + r.why + "...\n\n";
        ASSERT_GE(out.size(), end.size());
        EXPECT_EQ(out.substr(out.size() - end.size()), end);
        quietly([&] { add_Lib(r.name.c_str(), r.file.c_str()); });
        EXPECT_EQ(readFile("tvlibs.dll"), AB);
        EXPECT_EQ(libs, 2);
    }
}

TEST_F(CatalogueTest, AddRefusesAFullCatalogue) {
    std::string names, paths;
    for (int i = 0; i < MAX_LIBS; ++i) {
        names += " N" + std::to_string(i) + "\n";
        paths += " P" + std::to_string(i) + "\n";
    }
    const std::string full = " " + std::to_string(MAX_LIBS) + "\n" + names + paths;
    writeFile("tvlibs.dll", full);
    std::string out = captureOnPty(+[] { add_Lib("C", "c"); });
    EXPECT_NE(out.find(BANNER + std::string("Error...\n\nThe library was not added: the catalogue already "
                                            "holds 10000 libraries...\n\n")),
              std::string::npos);
    quietly([] { add_Lib("C", "c"); });
    EXPECT_EQ(readFile("tvlibs.dll"), full);
    EXPECT_EQ(libs, MAX_LIBS);
}

// Runs body in a child and expects it to exit with status 0; the child
// reports what went wrong on standard error.
void inChild(void (*body)()) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

std::string bigFile() {
    std::vector<std::string> names, paths;
    for (int i = 0; i < 50; ++i) {
        names.push_back("Name" + std::to_string(i));
        paths.push_back("libs/name" + std::to_string(i));
    }
    return layout(names, paths);
}

// A file-size limit makes the write fail partway: neither operation may
// lose the old file or change the catalogue.
TEST_F(CatalogueTest, AWriteFailingMidwayKeepsTheOldFileAndTheCatalogue) {
    writeFile("tvlibs.dll", bigFile());
    inChild([] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{200, 200};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        std::string out = captureOnPty(+[] { add_Lib("C", "c"); });
        EXPECT_NE(out.find(BANNER + std::string("Error...\n\nCannot save tvlibs.dll: the new file cannot be "
                                                "written (File too large); it is left as it was...\n\n")),
                  std::string::npos)
            << out;
        quietly([] { add_Lib("C", "c"); });
        EXPECT_EQ(libs, 50);
        quietly([] { removeAsShown(0); });
        EXPECT_EQ(libs, 50);
        EXPECT_STREQ(lib_name[0], "Name0");
        EXPECT_STREQ(libraries[49], "libs/name49");
        EXPECT_EQ(readFile("tvlibs.dll"), bigFile());
        EXPECT_EQ(filesInFolder(), 1);
    });
}

// A registration file that may not be written is never replaced, though
// the folder would let a rename do it. Root may write any file, so as root
// the check runs as an unprivileged user in a folder open to everyone.
TEST_F(CatalogueTest, AFileThatMayNotBeWrittenIsNotReplaced) {
    static std::string folder;
    folder = dir.path;
    if (geteuid() == 0) {
        char pattern[] = "/tmp/tonvask-catalogue.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        chmod(folder.c_str(), 0777);
    }
    writeFile(folder + "/tvlibs.dll", AB);
    chmod((folder + "/tvlibs.dll").c_str(), 0444);
    inChild([] {
        if (geteuid() == 0) {
            ASSERT_EQ(setgid(65534), 0);
            ASSERT_EQ(setuid(65534), 0);
        }
        ASSERT_EQ(chdir(folder.c_str()), 0);
        // The folder itself is writable: a rename could replace the file.
        ASSERT_EQ(access(".", W_OK), 0);
        std::string out = captureOnPty(+[] { add_Lib("C", "c"); });
        EXPECT_NE(out.find("Cannot save tvlibs.dll: it may not be written"), std::string::npos) << out;
        quietly([] { add_Lib("C", "c"); });
        EXPECT_EQ(libs, 2);
        quietly([] { removeAsShown(0); });
        EXPECT_EQ(libs, 2);
        EXPECT_STREQ(lib_name[0], "A");
        EXPECT_EQ(readFile("tvlibs.dll"), AB);
        EXPECT_EQ(filesInFolder(), 1);
    });
    if (folder != dir.path) fs::remove_all(folder);
}

// A rewrite from the catalogue would lose what the reader could not hold,
// so each of these files makes Add and Remove refuse, say why, and leave
// the file, or the link, exactly as it was. Run as an unprivileged user
// (root reads any file) in a folder open to everyone.
TEST_F(CatalogueTest, ARewriteThatWouldLoseWordsIsRefused) {
    static std::string folder;
    char pattern[] = "/tmp/tonvask-lossless.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    chmod(folder.c_str(), 0777);
    inChild([] {
        if (geteuid() == 0) {
            ASSERT_EQ(setgid(65534), 0);
            ASSERT_EQ(setuid(65534), 0);
        }
        ASSERT_EQ(chdir(folder.c_str()), 0);
        std::string many = " 10001\n";
        for (int i = 0; i < 10001; ++i) many += " N" + std::to_string(i) + "\n";
        for (int i = 0; i < 10001; ++i) many += " P" + std::to_string(i) + "\n";
        struct Case {
            const char* label;
            std::string content;  // the registration file; empty: see `link`
            bool unreadable;
            bool link;  // tvlibs.dll a link to a file that does not exist
            std::string why;
        } cases[] = {
            {"a path of 48 characters",
             " 2\n Far\n B\n /home/someone/Music/tonvask/libs/grand-piano.lib\n libs/b\n", false, false,
             "the path of library 1 is longer than 31 characters"},
            {"a name of 40 characters", " 2\n A\n " + std::string(40, 'n') + "\n libs/a\n libs/b\n", false,
             false, "the name of library 2 is longer than 31 characters"},
            {"three names and two paths", " 3\n A\n B\n C\n libs/a\n libs/b\n", false, false,
             "it holds fewer words than its count of 3 calls for"},
            {"10001 entries", many, false, false,
             "it registers 10001 libraries, more than the 10000 it can hold"},
            {"a file that cannot be read", AB, true, false, "it cannot be read (Permission denied)"},
            {"a dangling link", "", false, true, "it is a link to a file that does not exist"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.label);
            std::remove("tvlibs.dll");
            if (c.link) {
                ASSERT_EQ(symlink("elsewhere/tvlibs.dll", "tvlibs.dll"), 0);
            } else {
                writeFile("tvlibs.dll", c.content);
                if (c.unreadable) chmod("tvlibs.dll", 0200);
            }
            const std::string said =
                "Error...\n\nCannot save tvlibs.dll: " + c.why + "; it is left as it was...\n\n";
            static void (*const steps[])() = {+[] { add_Lib("C", "c"); }, +[] { removeAsShown(0); }};
            for (auto step : steps) {
                libs = 2;
                std::string out = captureOnPty(step);
                ASSERT_GE(out.size(), said.size()) << out;
                EXPECT_EQ(out.substr(out.size() - said.size()), said);
                if (c.link) {
                    EXPECT_EQ(fs::read_symlink("tvlibs.dll"), "elsewhere/tvlibs.dll");
                    EXPECT_FALSE(fs::exists("elsewhere"));
                } else {
                    chmod("tvlibs.dll", 0600);
                    EXPECT_EQ(readFile("tvlibs.dll"), c.content);
                    if (c.unreadable) chmod("tvlibs.dll", 0200);
                }
                EXPECT_EQ(filesInFolder(), c.link ? 0 : 1) << "a temporary file was left";
            }
        }
    });
    fs::remove_all(folder);
}

}  // namespace

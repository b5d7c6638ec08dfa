// The installer under Wine: installed silently, every file where it
// belongs, the programs running from there (the screensaver from the system
// folder, with the catalogue it finds through the installer's record), and
// uninstalled silently, leaving the prefix's files and registry as they
// were.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "flight/process.h"
#include "windows/wine.h"

using namespace flight;

namespace {

constexpr int limit_ms = 60000;

const std::string drive_c = std::string(TALVEX_WINE_PREFIX) + "/drive_c";
const std::string installed = drive_c + "/Program Files/talvex";

// Every file and folder under C:, sorted.
std::vector<std::string> files_of_drive_c(const Scratch& scratch)
{
    Launch l;
    l.program = "find";
    l.arguments = {drive_c, "-printf", "%y %P\\n"};
    l.directory = scratch.path();
    const Outcome o = run(l, limit_ms);
    EXPECT_EQ(o.status, 0) << o.errors;
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = o.output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(o.output.substr(start, end - start));
    std::sort(lines.begin(), lines.end());
    return lines;
}

// What one list has that the other has not, a line each.
std::string only_in(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::vector<std::string> d;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(d));
    std::string all;
    for (const std::string& line : d)
        all += line + "\n";
    return all;
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

TEST(WineInstaller, InstallsAndUninstallsSilentlyLeavingNothing)
{
    Wine wine;
    ASSERT_TRUE(wine.ready()) << wine.why_not();
    Scratch scratch;
    const auto reg_query = [&](const std::string& key) {
        return wine.run(wine.launch("reg", scratch.path(), "", {}, {"query", key}), limit_ms);
    };
    ASSERT_NE(reg_query("HKLM\\Software\\talvex").status, 0) << "installed before the test";
    const std::vector<std::string> before = files_of_drive_c(scratch);

    const Outcome setup = wine.run(wine.launch(windows_program(TALVEX_INSTALLER), scratch.path(), "", {}, {"/S"}), limit_ms);
    ASSERT_EQ(setup.status, 0) << setup.errors;
    for (const char* file : {"talvex.exe", "talvex.scr", "talvex-katalog.exe", "data/talvex.dat", "data/COPYING.txt", "LICENSE.txt",
                             "README.txt", "uninstall.exe"})
        EXPECT_TRUE(exists(installed + "/" + file)) << file;
    EXPECT_TRUE(exists(drive_c + "/windows/system32/talvex.scr"));
    EXPECT_TRUE(exists(drive_c + "/ProgramData/Microsoft/Windows/Start Menu/Programs/talvex/talvex.lnk"));
    const Outcome record = reg_query("HKLM\\Software\\talvex");
    EXPECT_NE(record.output.find("C:\\Program Files\\talvex"), std::string::npos) << record.output;
    EXPECT_EQ(reg_query("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\talvex").status, 0);

    // The installed viewer, started where the Start menu starts it.
    const Outcome flown = wine.run(wine.launch("C:\\Program Files\\talvex\\talvex.exe", installed + "/data", "x\033"), limit_ms);
    EXPECT_EQ(flown.status, 1) << flown.errors;
    EXPECT_NE(flown.output.find("2000"), std::string::npos) << flown.output;
    // The screensaver from the system folder, started elsewhere, finds the
    // bundled catalogue and flies it.
    Running saver(wine.launch("C:\\windows\\system32\\talvex.scr", scratch.path(), "",
                              {{"TALVEX_RECORD", scratch.file("rec")}}, {"/s"}));
    const unsigned long window = wine.find_window("^talvex$");
    ASSERT_NE(window, 0ul);
    for (int waited = 0; waited < limit_ms && list_directory(scratch.file("rec")).size() < 10; waited += 50)
        pause_ms(50);
    EXPECT_GE(list_directory(scratch.file("rec")).size(), 10u);
    wine.xdotool({"key", "--window", std::to_string(window), "a"});
    EXPECT_EQ(saver.wait(20000).status, 0);

    // Uninstalled as Windows' list of programs does it: the uninstaller
    // works from a copy of itself and returns at once; it is done when
    // everything has gone.
    const Outcome uninstall = wine.run(wine.launch("C:\\Program Files\\talvex\\uninstall.exe", scratch.path(), "", {}, {"/S"}), limit_ms);
    EXPECT_EQ(uninstall.status, 0) << uninstall.errors;
    std::vector<std::string> after;
    for (int waited = 0; waited < 30000; waited += 200) {
        after = files_of_drive_c(scratch);
        if (after == before)
            break;
        pause_ms(200);
    }
    EXPECT_EQ(only_in(after, before), "") << "left behind";
    EXPECT_EQ(only_in(before, after), "") << "taken away";
    EXPECT_NE(reg_query("HKLM\\Software\\talvex").status, 0);
    EXPECT_NE(reg_query("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\talvex").status, 0);
    EXPECT_NE(reg_query("HKCU\\Software\\talvex").status, 0);
}

}  // namespace

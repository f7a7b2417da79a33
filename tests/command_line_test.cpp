#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "winlayer/command_line.h"

namespace {

// A C stream whose whole content can be read back, as standard output or error would show it.
class Captured {
public:
    Captured() : file_(std::tmpfile()) {}
    ~Captured() { std::fclose(file_); }
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;
    operator std::FILE*() const { return file_; }

    std::string str() const {
        std::fflush(file_);
        std::string content(static_cast<std::size_t>(std::ftell(file_)), '\0');
        std::rewind(file_);
        content.resize(std::fread(content.data(), 1, content.size(), file_));
        return content;
    }

private:
    std::FILE* file_;
};

const winlayer::ProgramAbout about{"frontlite", "Composes links.", "1.0"};

// The display variables as a case sets them, put back afterwards for the tests that follow.
class CommandLine : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : displayVariables) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < std::size(displayVariables); ++i) {
            if (saved_[i]) {
                setenv(displayVariables[i], saved_[i]->c_str(), 1);
            } else {
                unsetenv(displayVariables[i]);
            }
        }
    }
    static void setDisplay(const char* display) {
        for (const char* name : displayVariables) unsetenv(name);
        if (display) setenv("DISPLAY", display, 1);
    }

    static constexpr const char* displayVariables[] = {"DISPLAY", "WAYLAND_DISPLAY",
                                                       "QT_QPA_PLATFORM"};
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(CommandLine, AnswersHelpAndVersionAloneAndIgnoresEverythingElse) {
    struct Case {
        std::vector<std::string> arguments;
        const char* display;
        std::optional<int> exitCode;
        std::string out;  // the whole of standard output; for --help, its first line
        std::string err;  // how standard error begins
    };
    const std::string version = "frontlite 1.0\n";
    const std::string usage = "Usage: frontlite [--help | --version]\n";
    const std::string noDisplay = "frontlite: no graphical display found";
    const Case cases[] = {
        {{"--version"}, nullptr, 0, version, ""},
        {{"--help"}, nullptr, 0, usage, ""},
        // The first of the two wins; whatever a launcher adds around it changes nothing.
        {{"%U", "--version", "--help"}, ":0", 0, version, ""},
        {{"-session", "abc", "--help", "--version"}, ":0", 0, usage, ""},
        // Neither option: the program goes on to its windows, whatever else it was given.
        {{}, ":0", std::nullopt, "", ""},
        {{"-version", "--versions", "-h", "help", "/tmp/a file", ""}, ":0", std::nullopt, "", ""},
        // Only a named display lets it go on; without one it ends instead of the toolkit aborting.
        {{}, nullptr, 1, "", noDisplay},
        {{"--", "-v"}, "", 1, "", noDisplay},
    };
    for (const Case& c : cases) {
        std::string trace = "arguments:";
        for (const std::string& argument : c.arguments) trace += " '" + argument + "'";
        SCOPED_TRACE(trace + (c.display ? std::string(", DISPLAY=") + c.display : ", no DISPLAY"));
        setDisplay(c.display);
        std::vector<std::string> strings{"frontlite"};
        strings.insert(strings.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (std::string& s : strings) argv.push_back(s.data());
        argv.push_back(nullptr);
        Captured out, err;

        EXPECT_EQ(winlayer::answerCommandLine(static_cast<int>(strings.size()), argv.data(),
                                              about, out, err),
                  c.exitCode);
        if (c.out == usage) {
            EXPECT_EQ(out.str().substr(0, usage.size()), usage);
            EXPECT_NE(out.str().find("  --version  "), std::string::npos) << out.str();
        } else {
            EXPECT_EQ(out.str(), c.out);
        }
        EXPECT_EQ(err.str().substr(0, c.err.size()), c.err);
        if (c.err.empty()) {
            EXPECT_EQ(err.str(), "");
        }
    }
}

}  // namespace

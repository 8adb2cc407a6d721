#pragma once
// The terminal side of a run: the progress line and the messages. Messages go to
// standard error in UTF-8; the progress line goes to standard output, only when
// that is a terminal, at most about ten times a second, fitted to the terminal's
// width, and it is cleared before every message and at the end of the run.

#include <chrono>
#include <string>
#include <string_view>

namespace volcat {

class Console {
public:
    // The one console of the process; the first call comes before anything is
    // written to standard error.
    static Console& Shared();

    void EnableProgress(bool enabled) { progressEnabled_ = enabled; }
    // Shows "Images processed: N; Dir: FOLDER"; an update that follows the one
    // before within a tenth of a second is left out.
    void ShowProgress(int imagesProcessed, std::wstring_view shownFolder);
    void ClearProgress();
    // Writes one line to standard error (the line end is added).
    void Message(std::string_view text);

    // The progress text fitted into columns, a long folder shortened at its
    // start with "…". Public for the tests.
    static std::wstring FitProgressLine(int imagesProcessed, std::wstring_view shownFolder, std::size_t columns);

private:
    Console();
    std::size_t TerminalColumns() const;
    void WriteToTerminal(const std::string& bytes);

    bool progressEnabled_ = false;
    bool messagesToTerminal_ = false;
    bool updateShown_ = false;
    std::chrono::steady_clock::time_point lastUpdate_{};
    // Columns taken by the progress text now on the screen.
    std::size_t shownColumns_ = 0;
};

}  // namespace volcat

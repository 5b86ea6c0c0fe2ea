// For the helper programs: answers the next system-modal box with that
// title and writes "title|system|texts..." (system: a system box without an
// owner) into a file, for the test that started the program to read.
#pragma once

#include "tests/fakes/DialogAnswers.h"
#include "app/StringUtil.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace child_support {

inline void WriteFileText(const std::wstring& path, const std::string& text)
{
    std::ofstream(std::filesystem::path(path), std::ios::binary) << text;
}

inline void AnswerBoxIntoFile(ov_test::DialogAnswers& answers, const std::wstring& title, const std::wstring& path)
{
    answers.Expect(title, [path](SOUI::ModalDialog& box) {
        std::wstring line = box.Info().title + (box.Info().systemBox && !box.Info().owner ? L"|system" : L"|other");
        for (const std::wstring& text : box.Texts()) line += L"|" + text;
        WriteFileText(path, WideToUtf8(line));
        box.End(IDOK);
        return true;
    });
}

}  // namespace child_support

#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace vantrel::win32 {

// A windowless label as an assistive tool sees it.
struct LabelText {
    std::wstring text;
    RECT bounds{};  // client pixels
};

using LabelReader = std::function<std::vector<LabelText>()>;

// Answers WM_GETOBJECT for a form's client area. Labels are painted by the
// form and have no windows, so screen readers would not find their texts; the
// answer names them as the client area's children. The reader is asked afresh
// on every question, and gives nothing once the form is gone.
LRESULT AnswerClientObject(HWND form, WPARAM flags, LabelReader labels);

}  // namespace vantrel::win32

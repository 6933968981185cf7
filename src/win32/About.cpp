#include "About.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "CreditsLayout.h"
#include "TabOrder.h"
#include "Version.h"

namespace valdrake::win32 {

namespace {

constexpr const wchar_t* kClassName = L"TfrmAbout";
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr int kButton1 = 200;
constexpr int kWebLabel1 = 201;

// Line breaks as Windows' static controls want them.
std::wstring WindowsLines(const std::string& text) {
    std::wstring lines;
    for (const wchar_t c : Widen(text)) {
        if (c == L'\n') {
            lines += L'\r';
        }
        lines += c;
    }
    return lines;
}

// How far right of its start a line's glyphs reach, drawn in the font selected into `dc`.
// Measured from the pixels, not the advance widths: Wine reports some texts in its Tahoma
// at 8 points wider than it draws them ("This is a save state editor for Windows." 203
// pixels measured, 188 drawn), which would break lines that fit.
int InkRight(HDC dc, const std::wstring& line) {
    SIZE extent{};
    GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &extent);
    const int margin = extent.cy;  // room for glyphs reaching past either end
    const int width = extent.cx + 2 * margin;
    const int height = extent.cy;
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC canvas = CreateCompatibleDC(dc);
    const HBITMAP bitmap = CreateDIBSection(canvas, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (canvas == nullptr || bitmap == nullptr) {
        if (canvas != nullptr) {
            DeleteDC(canvas);
        }
        return extent.cx;
    }
    const HGDIOBJ oldBitmap = SelectObject(canvas, bitmap);
    const HGDIOBJ oldFont = SelectObject(canvas, GetCurrentObject(dc, OBJ_FONT));
    RECT all{0, 0, width, height};
    FillRect(canvas, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(canvas, TRANSPARENT);
    SetTextColor(canvas, RGB(0, 0, 0));
    TextOutW(canvas, margin, 0, line.c_str(), static_cast<int>(line.size()));
    GdiFlush();
    const auto* pixels = static_cast<const DWORD*>(bits);
    int right = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = width - 1; x >= margin + right; --x) {
            if ((pixels[y * width + x] & 0xFFFFFF) != 0xFFFFFF) {
                right = x - margin + 1;
                break;
            }
        }
    }
    SelectObject(canvas, oldFont);
    SelectObject(canvas, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(canvas);
    return right;
}

}  // namespace

TfrmAbout::TfrmAbout() : FormWindow(app::AboutBoxForm(), kClassName, kStyle) {}

TfrmAbout::~TfrmAbout() {
    if (linkFont_ != nullptr) {
        DeleteObject(linkFont_);
    }
    if (picture_ != nullptr) {
        DestroyIcon(picture_);
    }
}

void TfrmAbout::Create(HWND owner) {
    owner_ = owner;
    RegisterWindowClass();
    dpi_ = DpiOf(owner);
    CreateFormWindow(owner);

    const auto child = [&](const wchar_t* className, const wchar_t* text, DWORD style, int id) {
        return CreateChild(window_, className, text, style, id);
    };
    // Creation order is the tab order: the OK button is the only stop.
    for (const app::FormControl* control : app::InTabOrder(form_)) {
        const std::wstring text = Widen(control->text);
        if (control->name == "Button1") {
            Button1_ = child(WC_BUTTONW, text.c_str(), WS_TABSTOP | BS_DEFPUSHBUTTON, kButton1);
        } else if (control->name == "Image1") {
            Image1_ = child(WC_STATICW, nullptr, SS_ICON | SS_REALSIZECONTROL, 0);
        } else if (control->name == "lblName") {
            lblName_ = child(WC_STATICW, text.c_str(), SS_LEFT | SS_NOPREFIX, 0);
        } else if (control->name == "Label1") {
            // Drawn by the box (LayOutCredits): a static control cannot narrow its blank
            // lines. The credits go on with the line naming the emulators.
            Label1_ = child(WC_STATICW, WindowsLines(text_.credits).c_str(), SS_OWNERDRAW, 0);
        } else if (control->name == "WebLabel1") {
            WebLabel1_.Create(window_, kWebLabel1, Widen(text_.linkText),
                              WindowsLines(text_.linkTooltip), text_.address);
        } else {
            throw std::logic_error("The About box has no control " + std::string(control->name));
        }
    }

    FormCreate();
    Layout(DpiOf(window_));
}

void TfrmAbout::FormCreate() {
    SetWindowTextW(lblName_, Widen(kProgramTitle).c_str());
}

void TfrmAbout::PlaceControls(UINT dpi) {
    if (linkFont_ != nullptr) {
        DeleteObject(linkFont_);
    }
    linkFont_ = MakeFont(app::kLinkFont, dpi);
    UseSmallIcon(dpi);
    if (picture_ != nullptr) {
        DestroyIcon(picture_);
    }
    picture_ = LoadProgramIcon(Scale(32, dpi));
    SendMessageW(Image1_, STM_SETICON, reinterpret_cast<WPARAM>(picture_), 0);

    for (HWND control : {lblName_, Label1_, Button1_}) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    }
    SendMessageW(WebLabel1_.handle(), WM_SETFONT, reinterpret_cast<WPARAM>(linkFont_), TRUE);

    Place(Image1_, "Image1", dpi);
    Place(Label1_, "Label1", dpi);
    Place(WebLabel1_.handle(), "WebLabel1", dpi);
    Place(Button1_, "Button1", dpi);
    LayOutCredits();

    // The name label grows with its text.
    wchar_t name[128] = {};
    GetWindowTextW(lblName_, name, static_cast<int>(std::size(name)));
    const RECT nameRect = ScaledRect(app::ControlNamed(form_, "lblName").rect, dpi);
    MoveWindow(lblName_, nameRect.left, nameRect.top, TextWidth(lblName_, font_, name),
               nameRect.bottom - nameRect.top, TRUE);
}

void TfrmAbout::LayOutCredits() {
    RECT box;
    GetClientRect(Label1_, &box);
    const HDC dc = GetDC(Label1_);
    const HGDIOBJ oldFont = SelectObject(dc, font_);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const std::vector<std::vector<std::string>> paragraphs =
        app::WrapParagraphs(text_.credits, box.right,
                            [dc](std::string_view line) { return InkRight(dc, Widen(line)); });
    int lineCount = 0;
    for (const std::vector<std::string>& paragraph : paragraphs) {
        lineCount += static_cast<int>(paragraph.size());
    }
    SelectObject(dc, oldFont);
    ReleaseDC(Label1_, dc);

    // Paragraphs are a blank line apart when the box has room for it; otherwise as much of
    // a line as its height leaves, so that the last line stays whole in the fixed box.
    // Where even the lines alone do not fit (a larger font, a longer list of emulators),
    // they come closer, giving up the space above the letters that only accents use.
    int line = metrics.tmHeight;
    const int gaps = std::max<int>(1, static_cast<int>(paragraphs.size()) - 1);
    int gap = app::ParagraphGap(box.bottom, lineCount, static_cast<int>(paragraphs.size()), line);
    if (lineCount > 1 && lineCount * line > box.bottom) {
        line = std::max<int>(metrics.tmHeight - metrics.tmInternalLeading,
                             static_cast<int>(box.bottom - metrics.tmHeight) / (lineCount - 1));
        gap = std::max(
            0, static_cast<int>(box.bottom - metrics.tmHeight - (lineCount - 1) * line) / gaps);
    }
    creditLines_.clear();
    int top = 0;
    for (const std::vector<std::string>& paragraph : paragraphs) {
        for (const std::string& text : paragraph) {
            creditLines_.push_back({Widen(text), top});
            top += line;
        }
        top += gap;
    }
    InvalidateRect(Label1_, nullptr, TRUE);
}

void TfrmAbout::DrawCredits(const DRAWITEMSTRUCT& item) const {
    FillRect(item.hDC, &item.rcItem, face_);
    const HGDIOBJ oldFont = SelectObject(item.hDC, font_);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(COLOR_WINDOWTEXT));
    for (const CreditLine& line : creditLines_) {
        RECT area = item.rcItem;
        area.top += line.top;
        DrawTextW(item.hDC, line.text.c_str(), static_cast<int>(line.text.size()), &area,
                  DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    }
    SelectObject(item.hDC, oldFont);
}

void TfrmAbout::ShowModal() {
    if (DpiOf(owner_) != dpi_) {
        Layout(DpiOf(owner_));
    }
    // Centred over the main window; the box is taller than the window, which may sit at
    // the screen's edge.
    CentreOver(window_, owner_);
    shown_ = true;
    RunModal(window_, owner_, Button1_, shown_);
    shown_ = false;
}

void TfrmAbout::Button1Click() {
    shown_ = false;
}

LRESULT TfrmAbout::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            // OK pressed, Return (the default button), or Escape.
            if (LOWORD(wParam) == kButton1 || LOWORD(wParam) == IDOK ||
                LOWORD(wParam) == IDCANCEL) {
                Button1Click();
            }
            return 0;
        case WM_CLOSE:
            // The close box and Alt+F4 end the showing; the window stays for the next.
            Button1Click();
            return 0;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item->hwndItem != Label1_) {
                return FALSE;
            }
            DrawCredits(*item);
            return TRUE;
        }
        case WM_CTLCOLORSTATIC: {
            const auto dc = reinterpret_cast<HDC>(wParam);
            SetBkMode(dc, TRANSPARENT);
            if (reinterpret_cast<HWND>(lParam) == WebLabel1_.handle()) {
                SetTextColor(dc, WebLabel1_.Colour());
            }
            return reinterpret_cast<LRESULT>(face_);
        }
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

}  // namespace valdrake::win32

// The window, the canvas and the drop-down lists as Win32 windows that post into the event queue.
#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <vector>

#include "text/utf16_win32.h"
#include "gui/win32_internal.h"

namespace gui {

struct Window {
  HWND hwnd = nullptr;
};

// The canvas shows the last presented back buffer; when the system asks for painting it also
// queues a canvas paint request, so that the program paints a fresh frame.
struct Canvas {
  HWND hwnd = nullptr;
  draw::Context* context = nullptr;
  const std::uint32_t* pixels = nullptr;
  int width = 0, height = 0;
  bool mouseInside = false;
  POINT lastMouse{-1, -1};
};

struct List {
  HWND hwnd = nullptr;
  ChoiceRecord record;
  // The items' texts as the program gave them; the control shows them decoded from UTF-8.
  std::vector<std::string> items;
};

namespace {

constexpr wchar_t kWindowClass[] = L"BtrxDrumsWindow";
constexpr wchar_t kCanvasClass[] = L"BtrxDrumsCanvas";

HWND lastWindow = nullptr;
std::vector<List*> lists;
HFONT messageFont = nullptr;
HBRUSH whiteBrush = nullptr;

List* ListOf(HWND hwnd) {
  for (List* list : lists) {
    if (list->hwnd == hwnd) return list;
  }
  return nullptr;
}

// Reports a choice as the list's rule says: only when the index differs from the recorded one.
void Choose(List* list, int index) { detail::ReportChoice(list->record, list, index); }

void Blit(HDC dc, const Canvas* canvas) {
  if (!canvas->pixels) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = canvas->width;
  info.bmiHeader.biHeight = -canvas->height;  // rows from the top down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;  // 0xAARRGGBB in memory order B, G, R, A
  info.bmiHeader.biCompression = BI_RGB;
  StretchDIBits(dc, 0, 0, canvas->width, canvas->height, 0, 0, canvas->width, canvas->height,
                canvas->pixels, &info, DIB_RGB_COLORS, SRCCOPY);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_CLOSE:  // close button, Alt+F4, Close in the system menu: only an event
      detail::Post(EventKind::WindowClose, window);
      return 0;
    case WM_MOVE:
      detail::Post(EventKind::WindowMoved, window);
      break;
    case WM_SIZE:
      detail::Post(EventKind::WindowResized, window);
      break;
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
      detail::Post(EventKind::Other, window);
      break;
    case WM_SETFOCUS:
      // As a dialog does: the first list takes the keyboard focus when the window gets it.
      if (!lists.empty()) {
        SetFocus(lists.front()->hwnd);
        return 0;
      }
      break;
    case WM_COMMAND:
      if (HIWORD(wParam) == CBN_SELCHANGE) {
        if (List* list = ListOf(reinterpret_cast<HWND>(lParam))) {
          Choose(list, static_cast<int>(SendMessageW(list->hwnd, CB_GETCURSEL, 0, 0)));
        }
        return 0;
      }
      break;
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      // The lists' background is white.
      SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
      return reinterpret_cast<LRESULT>(whiteBrush);
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK CanvasProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* canvas = reinterpret_cast<Canvas*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!canvas) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_ERASEBKGND:  // never erased: what is on it stays until the program paints
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = BeginPaint(hwnd, &paint);
      Blit(dc, canvas);
      EndPaint(hwnd, &paint);
      detail::Post(EventKind::CanvasPaint, canvas);
      return 0;
    }
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      detail::Post(EventKind::MouseDown, canvas, 1);
      return 0;
    case WM_RBUTTONDOWN:
      detail::Post(EventKind::MouseDown, canvas, 2);
      return 0;
    case WM_MBUTTONDOWN:
      detail::Post(EventKind::MouseDown, canvas, 3);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      detail::Post(EventKind::Other, canvas);
      return 0;
    case WM_MOUSEMOVE: {
      if (!canvas->mouseInside) {
        canvas->mouseInside = true;
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&track);
        detail::Post(EventKind::Other, canvas);  // the mouse entered
      }
      const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (at.x != canvas->lastMouse.x || at.y != canvas->lastMouse.y) {
        canvas->lastMouse = at;
        detail::Post(EventKind::Other, canvas);
      }
      return 0;
    }
    case WM_MOUSELEAVE:
      canvas->mouseInside = false;
      detail::Post(EventKind::Other, canvas);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

namespace detail {

HWND LastWindow() { return lastWindow; }

bool MoveFocusBetweenLists(const MSG& msg) {
  if (msg.message != WM_KEYDOWN || msg.wParam != VK_TAB || lists.size() < 2) return false;
  const auto it = std::find_if(lists.begin(), lists.end(),
                               [&msg](const List* list) { return list->hwnd == msg.hwnd; });
  if (it == lists.end()) return false;
  const std::size_t at = static_cast<std::size_t>(it - lists.begin());
  const bool back = GetKeyState(VK_SHIFT) < 0;
  const std::size_t next = back ? (at + lists.size() - 1) % lists.size() : (at + 1) % lists.size();
  SetFocus(lists[next]->hwnd);
  return true;
}

void RegisterControlClasses() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = WindowProc;
  cls.hInstance = instance;
  cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  cls.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  cls.lpszClassName = kWindowClass;
  RegisterClassExW(&cls);

  WNDCLASSEXW canvasClass{};
  canvasClass.cbSize = sizeof canvasClass;
  canvasClass.lpfnWndProc = CanvasProc;
  canvasClass.hInstance = instance;
  canvasClass.hCursor = cls.hCursor;
  canvasClass.hbrBackground = nullptr;
  canvasClass.lpszClassName = kCanvasClass;
  RegisterClassExW(&canvasClass);

  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    messageFont = CreateFontIndirectW(&metrics.lfMessageFont);
  }
  whiteBrush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

}  // namespace detail

Window* CreateTopLevelWindow(const std::string& title, int x, int y, int width, int height) {
  auto* window = new Window;
  // A fixed frame with a title bar, the system menu and the close button; the rectangle given is
  // the whole window.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  window->hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, text::Utf16(title).c_str(), style,
                                 x, y, width, height, nullptr, nullptr, GetModuleHandleW(nullptr),
                                 nullptr);
  SetWindowLongPtrW(window->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  ShowWindow(window->hwnd, SW_SHOW);
  lastWindow = window->hwnd;
  return window;
}

Canvas* CreateCanvas(Window* parent, int x, int y, int width, int height) {
  auto* canvas = new Canvas;
  canvas->hwnd = CreateWindowExW(0, kCanvasClass, L"", WS_CHILD | WS_VISIBLE, x, y, width, height,
                                 parent->hwnd, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(canvas->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(canvas));
  canvas->context = draw::CreateContext(
      width, height, [canvas](const std::uint32_t* pixels, int w, int h) {
        canvas->pixels = pixels;
        canvas->width = w;
        canvas->height = h;
        // Shown at once, without waiting for the system to ask.
        const HDC dc = GetDC(canvas->hwnd);
        Blit(dc, canvas);
        ReleaseDC(canvas->hwnd, dc);
      });
  return canvas;
}

List* CreateList(Window* parent, int x, int y, int width, int height) {
  auto* list = new List;
  list->hwnd = CreateWindowExW(
      0, WC_COMBOBOXW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST |
                               CBS_HASSTRINGS,
      x, y, width, height, parent->hwnd, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (messageFont) SendMessageW(list->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(messageFont), TRUE);
  lists.push_back(list);
  // The window had the keyboard focus with no list to give it to: the first list takes it.
  if (lists.size() == 1 && GetFocus() == parent->hwnd) SetFocus(list->hwnd);
  return list;
}

void AppendItem(List* list, const std::string& text) {
  list->items.push_back(text);
  SendMessageW(list->hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text::Utf16(text).c_str()));
}

void SelectItem(List* list, int index) {
  SendMessageW(list->hwnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  list->record.Select(index);
}

int SelectedIndex(const List* list) {
  const LRESULT index = SendMessageW(list->hwnd, CB_GETCURSEL, 0, 0);
  return index == CB_ERR ? -1 : static_cast<int>(index);
}

std::string ItemText(const List* list, int index) {
  if (index < 0 || index >= static_cast<int>(list->items.size())) return {};
  return list->items[static_cast<std::size_t>(index)];
}

int ItemCount(const List* list) { return static_cast<int>(list->items.size()); }

void ChooseItem(List* list, int index) {
  if (SelectedIndex(list) != index) {
    SendMessageW(list->hwnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
  Choose(list, index);
}

draw::Context* DrawingContext(Canvas* canvas) { return canvas ? canvas->context : nullptr; }

void FreeCanvas(Canvas* canvas) {
  draw::DestroyContext(canvas->context);
  SetWindowLongPtrW(canvas->hwnd, GWLP_USERDATA, 0);
  DestroyWindow(canvas->hwnd);
  delete canvas;
}

void RequestClose(Window* window) { SendMessageW(window->hwnd, WM_CLOSE, 0, 0); }

}  // namespace gui

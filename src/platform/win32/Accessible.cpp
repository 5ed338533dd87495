// The client area of a form and its labels for assistive tools (Active
// Accessibility). Only reading is offered: names, roles, states, places.
#include "platform/win32/Accessible.h"

// windows.h first: the OLE headers build on it.
#include <ole2.h>
#include <oleacc.h>

#include <atomic>
#include <optional>
#include <utility>

namespace vantrel::win32 {
namespace {

// Copies the text into a new BSTR of exactly its length, so embedded nulls survive; the caller
// owns the string. A failed allocation leaves `*out` null and reports out of memory.
HRESULT GiveText(const std::wstring& text, BSTR* out) {
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The answer for a property that a known element simply lacks: a null string with S_FALSE, unlike
// Invalid, which answers E_INVALIDARG for an unknown child.
HRESULT GiveNothing(BSTR* out) {
    *out = nullptr;
    return S_FALSE;
}

// Child ids, roles and state flags all travel as 32-bit integers in a VARIANT.
VARIANT Number(LONG value) {
    VARIANT result;
    VariantInit(&result);
    result.vt = VT_I4;
    result.lVal = value;
    return result;
}

VARIANT Empty() {
    VARIANT result;
    VariantInit(&result);
    return result;
}

// Child id CHILDID_SELF is the client area itself; ids 1 to N are the labels the reader returns,
// in its order. The reader is called anew on every request, so ids follow the labels as they are
// at that moment. The object starts with one reference, held by whoever created it.
class ClientObject final : public IAccessible {
  public:
    ClientObject(HWND form, LabelReader labels) : form_(form), labels_(std::move(labels)) {}
    ClientObject(const ClientObject&) = delete;
    ClientObject& operator=(const ClientObject&) = delete;

    // -- IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        // All three interfaces are served by the same pointer, and the caller gets its own
        // reference.
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
            IsEqualIID(iid, IID_IAccessible)) {
            *object = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // The last Release deletes the object; the destructor is private, so no other path may end it.
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    // -- IDispatch: callers use the interface's own functions.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // -- IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        // The parent is the system's own accessible object for the form's window.
        return AccessibleObjectFromWindow(form_, static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                          reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        *count = static_cast<long>(labels_().size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
        *object = nullptr;
        // Labels are simple elements of this object, with no objects of their own.
        return Label(child).has_value() ? S_FALSE : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (IsSelf(child)) {
            // One extra character leaves room for the terminating null; the resize keeps only what
            // was actually copied, which may be less if the caption changed in between.
            std::wstring caption(static_cast<std::size_t>(GetWindowTextLengthW(form_)) + 1, L'\0');
            caption.resize(static_cast<std::size_t>(
                GetWindowTextW(form_, caption.data(), static_cast<int>(caption.size()))));
            return GiveText(caption, name);
        }
        const auto label = Label(child);
        if (!label) return Invalid(name);
        return GiveText(label->text, name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        *value = nullptr;
        // No element has a value: a known child gets DISP_E_MEMBERNOTFOUND, an unknown one
        // E_INVALIDARG.
        return Known(child) ? DISP_E_MEMBERNOTFOUND : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
        return Known(child) ? GiveNothing(text) : Invalid(text);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        *role = Empty();
        if (!Known(child)) return E_INVALIDARG;
        *role = Number(IsSelf(child) ? ROLE_SYSTEM_CLIENT : ROLE_SYSTEM_STATICTEXT);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        *state = Empty();
        if (!Known(child)) return E_INVALIDARG;
        if (!IsSelf(child)) {
            *state = Number(STATE_SYSTEM_READONLY);
        } else {
            // The client area can always take focus; it is reported focused only while the form
            // itself has the keyboard focus.
            LONG flags = STATE_SYSTEM_FOCUSABLE;
            if (GetFocus() == form_) flags |= STATE_SYSTEM_FOCUSED;
            if (!IsWindowVisible(form_)) flags |= STATE_SYSTEM_INVISIBLE;
            *state = Number(flags);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* text) override {
        return Known(child) ? GiveNothing(text) : Invalid(text);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        *topic = 0;
        return Known(child) ? GiveNothing(file) : Invalid(file);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* text) override {
        return Known(child) ? GiveNothing(text) : Invalid(text);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focused) override {
        *focused = GetFocus() == form_ ? Number(CHILDID_SELF) : Empty();
        return focused->vt == VT_EMPTY ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selected) override {
        *selected = Empty();
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* text) override {
        return Known(child) ? GiveNothing(text) : Invalid(text);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long, VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                          VARIANT child) override {
        RECT area{};
        if (IsSelf(child)) {
            GetClientRect(form_, &area);
        } else {
            const auto label = Label(child);
            if (!label) return E_INVALIDARG;
            area = label->bounds;
        }
        // The RECT's two corners are mapped as two POINTs from the form's client coordinates to
        // the screen's, where locations are reported.
        MapWindowPoints(form_, nullptr, reinterpret_cast<POINT*>(&area), 2);
        *left = area.left;
        *top = area.top;
        *width = area.right - area.left;
        *height = area.bottom - area.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        *end = Empty();
        if (!Known(start)) return E_INVALIDARG;
        const auto count = static_cast<LONG>(labels_().size());
        const LONG from = IsSelf(start) ? CHILDID_SELF : start.lVal;
        LONG to = 0;
        // From the client area only first and last child lead anywhere; from a label only next and
        // previous do. Any other direction leaves `to` at 0, which the check below turns into
        // S_FALSE.
        if (from == CHILDID_SELF) {
            if (direction == NAVDIR_FIRSTCHILD) to = 1;
            if (direction == NAVDIR_LASTCHILD) to = count;
        } else {
            if (direction == NAVDIR_NEXT) to = from + 1;
            if (direction == NAVDIR_PREVIOUS) to = from - 1;
        }
        // With 3 labels, next from label 3 gives 4 and previous from label 1 gives 0, both
        // S_FALSE. With no labels, last child gives 0 and also ends here.
        if (to < 1 || to > count) return S_FALSE;
        *end = Number(to);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* found) override {
        *found = Empty();
        POINT point{x, y};
        // The point arrives in screen coordinates; the client rectangle and the labels' bounds are
        // in client coordinates.
        ScreenToClient(form_, &point);
        RECT client{};
        GetClientRect(form_, &client);
        if (!PtInRect(&client, point)) return S_FALSE;
        const std::vector<LabelText> labels = labels_();
        // Where two labels overlap at the point, the later one wins: with both covering it, the
        // answer is id 2.
        for (std::size_t i = labels.size(); i-- > 0;) {  // the last painted is on top
            if (PtInRect(&labels[i].bounds, point)) {
                *found = Number(static_cast<LONG>(i) + 1);
                return S_OK;
            }
        }
        *found = Number(CHILDID_SELF);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

  private:
    ~ClientObject() = default;

    static bool IsSelf(const VARIANT& child) {
        return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
    }

    std::optional<LabelText> Label(const VARIANT& child) const {
        // Ids are 1-based integers; other VARIANT types, 0 and negatives are not labels. With 2
        // labels, id 3 gives index 2 and is rejected below.
        if (child.vt != VT_I4 || child.lVal < 1) return std::nullopt;
        std::vector<LabelText> labels = labels_();
        const auto index = static_cast<std::size_t>(child.lVal) - 1;
        if (index >= labels.size()) return std::nullopt;
        // The vector is a local copy, so the label can be moved out of it.
        return std::move(labels[index]);
    }

    // Used by every getter to tell E_INVALIDARG apart from an element that merely lacks the
    // property.
    bool Known(const VARIANT& child) const { return IsSelf(child) || Label(child).has_value(); }

    static HRESULT Invalid(BSTR* out) {
        *out = nullptr;
        return E_INVALIDARG;
    }

    HWND form_;
    LabelReader labels_;
    std::atomic<ULONG> references_{1};
};

}  // namespace

// The object is created holding one reference; `flags` are passed to LresultFromObject unchanged,
// and the object lives as long as the client that receives the answer keeps it.
LRESULT AnswerClientObject(HWND form, WPARAM flags, LabelReader labels) {
    auto* object = new ClientObject(form, std::move(labels));
    const LRESULT answer = LresultFromObject(IID_IAccessible, flags, object);
    object->Release();  // the answer holds its own reference
    return answer;
}

}  // namespace vantrel::win32

/*
 * Gives a control its own name and description for screen readers and leaves the other answers to
 * the system. SetAccessibleText hands the texts, on the heap, to a subclass of the window;
 * AccessibleProc answers a request for the client object with a NamedAccessible wrapped round the
 * system's object, and frees the texts when the window goes. Each wrapper copies the texts and
 * counts its own references, so one that a client still holds does not depend on the window's
 * copy.
 */
#include "Accessibility.h"

#include <commctrl.h>

// The interface identifiers are defined in this file: MinGW's import library for
// oleacc.dll has no data for them.
#include <initguid.h>

#include <oleacc.h>

#include <utility>

namespace valdrake::win32 {

namespace {

// The system's accessible object of a control with another name and description; all
// else (role, state, value, location, navigation) is the system's.
class NamedAccessible final : public IAccessible {
  public:
    // Takes over the caller's reference to `system` without an AddRef; the destructor gives it
    // back. `system` must not be null, as the forwarding methods use it unchecked.
    NamedAccessible(IAccessible* system, const std::wstring& name, const std::wstring& description)
        : system_(system), name_(name), description_(description) {}
    // A copy would release `system_` a second time.
    NamedAccessible(const NamedAccessible&) = delete;
    NamedAccessible& operator=(const NamedAccessible&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        // Other interfaces are refused, not passed on to system_: its QueryInterface would lead
        // the client to the object without the new texts.
        if (id == IID_IUnknown || id == IID_IDispatch || id == IID_IAccessible) {
            *object = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local because references_ is gone after `delete this`.
        const ULONG left = InterlockedDecrement(&references_);
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // An empty name leaves the system's own in place, and the control's children keep theirs.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        return IsSelf(child) && !name_.empty() ? Copy(name_, name)
                                               : system_->get_accName(child, name);
    }
    // Unlike the name, an empty description is not replaced by the system's: it is returned as an
    // empty string with S_OK.
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        return IsSelf(child) ? Copy(description_, description)
                             : system_->get_accDescription(child, description);
    }

    // The rest is the system's.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        return system_->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return system_->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        return system_->GetIDsOfNames(id, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags,
                                     DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                     UINT* argumentError) override {
        return system_->Invoke(member, id, locale, flags, parameters, result, exception,
                               argumentError);
    }
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        return system_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        return system_->get_accChildCount(count);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
        return system_->get_accChild(child, object);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return system_->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        return system_->get_accRole(child, role);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        return system_->get_accState(child, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return system_->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        return system_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        return system_->get_accKeyboardShortcut(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
        return system_->get_accFocus(child);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
        return system_->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        return system_->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
        return system_->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                          VARIANT child) override {
        return system_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        return system_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
        return system_->accHitTest(x, y, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        return system_->accDoDefaultAction(child);
    }
    // Reaches the system's object only; get_accName goes on returning a name_ that is not empty.
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
        return system_->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return system_->put_accValue(child, value);
    }

  private:
    // Private, so that only Release can end an object, not a delete elsewhere or the end of a
    // scope.
    ~NamedAccessible() { system_->Release(); }

    // CHILDID_SELF is 0 and means the control itself; a VT_I4 of 3 names a child and goes to the
    // system.
    static bool IsSelf(const VARIANT& child) {
        return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
    }
    // The BSTR becomes the caller's to free. An empty text still gives an allocated BSTR of length
    // 0, so a null result means that memory ran out.
    static HRESULT Copy(const std::wstring& text, BSTR* out) {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    // Starts at 1 for the creator, which must call Release once it has handed the object on.
    LONG references_ = 1;
    IAccessible* system_;
    std::wstring name_;
    std::wstring description_;
};

// What SetAccessibleText was given for one control, kept with its subclass.
struct ControlText {
    std::wstring name;
    std::wstring description;
};

constexpr UINT_PTR kSubclassId = 0x41434301;  // "ACC" and a number: this subclass only

LRESULT CALLBACK AccessibleProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                DWORD_PTR data) {
    auto* text = reinterpret_cast<ControlText*>(data);
    switch (message) {
        case WM_GETOBJECT:
            // OBJID_CLIENT is -4 as a LONG; the cast keeps the low 32 bits, so it matches whether
            // or not a 64-bit lParam carries the sign in its upper half. Requests for other
            // objects go to DefSubclassProc.
            if (static_cast<LONG>(lParam) == OBJID_CLIENT) {
                IAccessible* system = nullptr;
                if (SUCCEEDED(CreateStdAccessibleObject(control, OBJID_CLIENT, IID_IAccessible,
                                                        reinterpret_cast<void**>(&system)))) {
                    auto* named = new NamedAccessible(system, text->name, text->description);
                    // LresultFromObject takes the references it needs, so the creator's can be
                    // dropped after it but not before: at a count of 0 the object would be
                    // deleted.
                    const LRESULT result = LresultFromObject(IID_IAccessible, wParam, named);
                    named->Release();
                    return result;
                }
            }
            break;
        case WM_NCDESTROY:
            // The subclass is removed before its text is freed, so that AccessibleProc cannot be
            // called again with a dangling pointer. The message still goes on to the rest of the
            // chain.
            RemoveWindowSubclass(control, AccessibleProc, kSubclassId);
            delete text;
            break;
        default:
            break;
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

}  // namespace

// Call it on the thread that owns the window, as SetWindowSubclass requires.
void SetAccessibleText(HWND control, std::wstring name, std::wstring description) {
    auto* text = new ControlText{std::move(name), std::move(description)};
    // On success the subclass owns `text` until WM_NCDESTROY; on failure it is freed here and the
    // control keeps the system's texts, with no report to the caller.
    if (SetWindowSubclass(control, AccessibleProc, kSubclassId,
                          reinterpret_cast<DWORD_PTR>(text)) == FALSE) {
        delete text;
    }
}

}  // namespace valdrake::win32

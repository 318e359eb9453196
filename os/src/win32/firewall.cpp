// The Windows Firewall's authorized applications over INetFwMgr.
#include "os/firewall.h"

#include "internal.h"

#include <netfw.h>
#include <objbase.h>
#include <oleauto.h>

namespace os {

namespace {

// Reads and changes the firewall's application list through COM, keeping the open profile and a
// prepared application as untyped pointers in a FirewallProfile. COM must be initialized on the
// thread first; then the profile is opened, and querying, preparing and adding work on it until it
// is closed. Registering takes two steps: one builds and holds an application object, the other
// adds it to the list. When a COM call fails, its HRESULT is returned and *failed names the call.
INetFwProfile* Profile(FirewallProfile* p) { return static_cast<INetFwProfile*>(p->profile); }

template <class T>
void Release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// A BSTR of a text, freed with the object.
class Bstr {
 public:
  // SysAllocString gives null for a null text as well as when memory runs out, so callers test
  // get() before use.
  explicit Bstr(const char16_t* text) : value_(::SysAllocString(reinterpret_cast<const OLECHAR*>(text))) {}
  ~Bstr() { ::SysFreeString(value_); }
  // A copy would free the same string twice.
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return value_; }

 private:
  BSTR value_;
};

// The profile's list of authorized applications.
HRESULT Applications(FirewallProfile* p, INetFwAuthorizedApplications** apps, FirewallCall* failed) {
  *apps = nullptr;
  // A profile that is not open gives E_POINTER and leaves *failed alone, since no COM call was
  // made.
  if (!Profile(p)) return E_POINTER;
  const HRESULT hr = Profile(p)->get_AuthorizedApplications(apps);
  if (FAILED(hr)) *failed = FirewallCall::AuthorizedApplications;
  return hr;
}

}  // namespace

// S_FALSE, when the thread already has COM, is a success too and needs its own ComUninitialize.
int32_t ComInitialize() { return ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE); }

void ComUninitialize() { ::CoUninitialize(); }

int32_t FirewallOpenProfile(FirewallProfile* p, FirewallCall* failed) {
  // Releases what an earlier open left and empties the record, so a failed open leaves no profile
  // behind. The record must therefore be initialized before the first call.
  FirewallCloseProfile(p);
  INetFwMgr* manager = nullptr;
  INetFwPolicy* policy = nullptr;
  INetFwProfile* profile = nullptr;
  HRESULT hr = ::CoCreateInstance(__uuidof(NetFwMgr), nullptr, CLSCTX_INPROC_SERVER, __uuidof(INetFwMgr),
                                  reinterpret_cast<void**>(&manager));
  if (FAILED(hr)) {
    *failed = FirewallCall::CreateManager;
  } else if (FAILED(hr = manager->get_LocalPolicy(&policy))) {
    *failed = FirewallCall::LocalPolicy;
  } else if (FAILED(hr = policy->get_CurrentProfile(&profile))) {
    *failed = FirewallCall::CurrentProfile;
  } else {
    // The reference passes to the record, so profile is not released below.
    p->profile = profile;
  }
  Release(policy);
  Release(manager);
  return hr;
}

int32_t FirewallQueryApplication(FirewallProfile* p, const char16_t* imagePath, bool* found, bool* enabled,
                                 FirewallCall* failed) {
  *found = *enabled = false;
  INetFwAuthorizedApplications* apps = nullptr;
  // When Item finds nothing, hr keeps this success: an absent application returns S_OK with *found
  // false.
  HRESULT hr = Applications(p, &apps, failed);
  if (FAILED(hr)) return hr;
  Bstr path(imagePath);
  INetFwAuthorizedApplication* app = nullptr;
  if (!path.get()) {
    hr = E_OUTOFMEMORY;
    *failed = FirewallCall::AllocString;
  } else if (SUCCEEDED(apps->Item(path.get(), &app))) {
    *found = true;
    VARIANT_BOOL on = VARIANT_FALSE;
    hr = app->get_Enabled(&on);
    if (FAILED(hr)) *failed = FirewallCall::Enabled;
    *enabled = SUCCEEDED(hr) && on != VARIANT_FALSE;
  }
  Release(app);
  Release(apps);
  return SUCCEEDED(hr) ? S_OK : hr;
}

int32_t FirewallPrepareApplication(FirewallProfile* p, const char16_t* imagePath, const char16_t* name,
                                   FirewallCall* failed) {
  auto* held = static_cast<INetFwAuthorizedApplication*>(p->application);
  Release(held);
  // Release cleared only the local copy of the pointer.
  p->application = nullptr;
  INetFwAuthorizedApplications* apps = nullptr;
  HRESULT hr = Applications(p, &apps, failed);
  // The list is fetched only to learn that it can be reached before an object is built.
  Release(apps);
  if (FAILED(hr)) return hr;
  INetFwAuthorizedApplication* app = nullptr;
  hr = ::CoCreateInstance(__uuidof(NetFwAuthorizedApplication), nullptr, CLSCTX_INPROC_SERVER,
                          __uuidof(INetFwAuthorizedApplication), reinterpret_cast<void**>(&app));
  if (FAILED(hr)) {
    *failed = FirewallCall::CreateApplication;
    return hr;
  }
  Bstr path(imagePath), display(name);
  // The null tests come first, so a null text never reaches the dereferences after them.
  if (!path.get() || !display.get() || !*imagePath || !*name) {
    hr = E_OUTOFMEMORY;
    *failed = FirewallCall::AllocString;
  } else if (FAILED(hr = app->put_ProcessImageFileName(path.get()))) {
    *failed = FirewallCall::ProcessImageFileName;
  } else if (FAILED(hr = app->put_Name(display.get()))) {
    *failed = FirewallCall::Name;
  }
  if (FAILED(hr)) {
    Release(app);
    return hr;
  }
  // The record now owns the object, until the next prepare or the close.
  p->application = app;
  return S_OK;
}

// The application stays held after it is added; the list takes it without ending the record's
// ownership.
int32_t FirewallAddPrepared(FirewallProfile* p, FirewallCall* failed) {
  auto* app = static_cast<INetFwAuthorizedApplication*>(p->application);
  if (!app) return E_POINTER;
  INetFwAuthorizedApplications* apps = nullptr;
  HRESULT hr = Applications(p, &apps, failed);
  if (SUCCEEDED(hr) && FAILED(hr = apps->Add(app))) *failed = FirewallCall::Add;
  Release(apps);
  return hr;
}

void FirewallCloseProfile(FirewallProfile* p) {
  auto* app = static_cast<INetFwAuthorizedApplication*>(p->application);
  auto* profile = Profile(p);
  Release(app);
  Release(profile);
  *p = FirewallProfile{};
}

}  // namespace os

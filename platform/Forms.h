#pragma once
// Forms (top-level windows built from a declaration) and the application object.
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Classes.h"
#include "platform/Controls.h"

enum class TFormBorderStyle { None, Sizeable };
enum class TFormPosition { Designed, ScreenCenter };
enum class TFormStyle { Normal = 0, Popup = 1, StayOnTop = 2 };

// A form's declaration: its properties, children and handler names, kept as data beside its class.
struct TFormDecl {
  std::string Name;
  std::string ClassName;
  std::string Caption;
  TFormBorderStyle BorderStyle = TFormBorderStyle::Sizeable;
  bool BorderIcons = true;  // false: the empty set, no title-bar buttons
  int ClientWidth = 0;
  int ClientHeight = 0;
  TFormPosition Position = TFormPosition::Designed;
  std::vector<std::pair<std::string, std::string>> Events;  // e.g. {"OnCreate", "FormCreate"}
  std::vector<TControlDecl> Children;                      // back to front
};

class TMainMenu;

class TForm : public TComponent {
 public:
  ~TForm() override;

  // Constructs a form of class T with `owner`, reads its declaration (children are created and
  // stored in the published fields by name, handlers bound by name) and runs its OnCreate.
  // The form is not shown. On failure the form is freed and the error passes on.
  // With `reference`, the new form is stored there just before its constructor runs, so the
  // constructor and OnCreate already find it there, and set back to nil when construction fails.
  template <class T>
  static T* Create(TComponent* owner, T** reference = nullptr) {
    // The storage comes first so that its address can be published before the object exists;
    // `delete` frees it later like any form's.
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    void* storage = ::operator new(sizeof(T));
    if (reference) *reference = static_cast<T*>(storage);
    T* form = nullptr;
    try {
      form = new (storage) T(owner);
    } catch (...) {
      if (reference) *reference = nullptr;
      ::operator delete(storage);
      throw;
    }
    try {
      form->Loaded();
    } catch (...) {
      if (reference) *reference = nullptr;
      delete form;
      throw;
    }
    return form;
  }

  const TFormDecl& Declaration() const { return FDecl; }
  std::string Caption() const;

  // Outer size of the window, in points.
  int Width() const;
  int Height() const;
  void SetWidth(int width);
  void SetHeight(int height);

  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle style);

  // Makes the window visible; at its first showing it is placed by its Position at its size then.
  void Show();
  bool Visible() const;

  // Called by the application object: runs when the user closes the window.
  std::function<void()> OnClose;

  // The backend's window.
  void* NativeWindow() const;

  struct Native;
  Native& NativeState() const { return *FNative; }

 protected:
  TForm(TComponent* owner, const TFormDecl& decl);

  // The published part of a form class: the fields set by name from the declaration, and
  // the methods its handler names are bound to.
  virtual void SetPublishedField(const std::string& name, TComponent* component);
  virtual TNotifyEvent MethodAddress(std::string_view name) = 0;

 private:
  friend class TApplication;
  void Loaded();

  TFormDecl FDecl;
  TFormStyle FFormStyle = TFormStyle::Normal;
  std::unique_ptr<Native> FNative;
};

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  // Records the process's arguments; ParamStr(0) is argv[0] exactly as received.
  void SetArguments(int argc, char** argv);
  std::string ParamStr(int index) const;
  // The path of the running executable file itself.
  std::string ExeName() const;

  // Starts the windowing system. Raises EGUIError when no display can be opened.
  void Initialize();

  // Records a form class and its reference; the form is created when Run starts, stored in the
  // reference just before its constructor runs, and the reference is nil again if that fails.
  template <class T>
  void CreateForm(T*& reference) {
    FPendingForms.push_back([this, &reference] { return static_cast<TForm*>(TForm::Create<T>(this, &reference)); });
  }

  // Creates the recorded forms (the first becomes the main form and is shown), then runs the
  // event loop until the main form is closed, SIGTERM or SIGINT arrives, or Terminate is
  // called; then frees the forms.
  void Run();
  // Ends the application whatever runs: every wait under way returns at once (MainLoop.h),
  // transfers are cancelled with their part files, open dialogs are answered with a close, and
  // Run returns as soon as the stack has unwound to its loop. Nothing is opened afterwards.
  void Terminate();

  TForm* MainForm() const { return FMainForm; }
  std::string Title() const;

  // Stay-on-top forms are kept above the others, also where no window manager does it.
  void KeepStayOnTopFormsAbove();

 private:
  std::vector<std::function<TForm*()>> FPendingForms;
  std::vector<std::string> FArguments;
  TForm* FMainForm = nullptr;
  bool FInitialized = false;
  bool FRunning = false;
  bool FTerminated = false;
};

// The one application object.
TApplication& Application();

// Prefer GPU rendering for the windows' web content; the backend falls back to software
// rendering by itself where there is no GPU. Read when a web view is created.
extern bool GlobalUseGPURendering;

// The application object's creation of a recorded form: the reference it was handed holds the
// new form from before the form's constructor runs, and is nil again when construction fails.
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

#include "platform/Forms.h"

namespace {

enum class FailIn { Nowhere, Constructor, FormCreate };

const char* NameOf(FailIn failure) {
  switch (failure) {
    case FailIn::Nowhere: return "Succeeds";
    case FailIn::Constructor: return "ConstructorFails";
    case FailIn::FormCreate: return "FormCreateFails";
  }
  return "Unknown";
}

void PrintTo(FailIn failure, std::ostream* out) { *out << NameOf(failure); }

class TProbeForm;
TProbeForm* ProbeReference = nullptr;  // the reference handed to CreateForm

// What the form saw of its reference while it was being built.
struct Seen {
  TProbeForm* InConstructor = nullptr;
  TProbeForm* InFormCreate = nullptr;
  const TProbeForm* Self = nullptr;
  bool FormCreateRan = false;
};

FailIn Failure = FailIn::Nowhere;
Seen Observed;

TFormDecl ProbeDecl() {
  TFormDecl decl;
  decl.Name = "FormProbe";
  decl.ClassName = "TProbeForm";
  decl.Caption = "Probe";
  decl.ClientWidth = 200;
  decl.ClientHeight = 100;
  decl.Events = {{"OnCreate", "FormCreate"}};
  return decl;
}

class TProbeForm : public TForm {
 public:
  explicit TProbeForm(TComponent* owner) : TForm(owner, ProbeDecl()) {
    Observed.Self = this;
    Observed.InConstructor = ProbeReference;
    if (Failure == FailIn::Constructor) throw std::runtime_error("constructor failed");
  }

  void FormCreate(TObject*) {
    Observed.FormCreateRan = true;
    Observed.InFormCreate = ProbeReference;
    if (Failure == FailIn::FormCreate) throw std::runtime_error("FormCreate failed");
    // Run then returns at once: the test needs the creation only, not the event loop.
    Application().Terminate();
  }

 protected:
  TNotifyEvent MethodAddress(std::string_view name) override {
    if (name == "FormCreate") return TNotifyEvent(this, &TProbeForm::FormCreate, "FormCreate");
    return {};
  }
};

class CreateForm : public ::testing::TestWithParam<FailIn> {
 protected:
  void SetUp() override {
    Failure = GetParam();
    Observed = {};
    ProbeReference = nullptr;
  }
};

TEST_P(CreateForm, ReferenceHoldsTheFormFromBeforeItsConstructorAndIsNilAfterAFailure) {
  Application().CreateForm(ProbeReference);
  EXPECT_EQ(ProbeReference, nullptr) << "recording the pair creates nothing";

  if (GetParam() == FailIn::Nowhere) {
    Application().Run();
    EXPECT_TRUE(Observed.FormCreateRan);
    EXPECT_EQ(Observed.InFormCreate, Observed.Self);
  } else {
    EXPECT_THROW(Application().Run(), std::runtime_error);
    EXPECT_EQ(ProbeReference, nullptr) << "a failed construction leaves the reference nil";
    EXPECT_TRUE(Application().Components().empty()) << "no window remains";
  }
  ASSERT_NE(Observed.Self, nullptr);
  EXPECT_EQ(Observed.InConstructor, Observed.Self) << "stored before the constructor body ran";
  if (GetParam() == FailIn::FormCreate) {
    EXPECT_EQ(Observed.InFormCreate, Observed.Self);
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, CreateForm,
                         ::testing::Values(FailIn::Nowhere, FailIn::Constructor, FailIn::FormCreate),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

}  // namespace

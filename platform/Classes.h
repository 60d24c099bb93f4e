#pragma once
// The object model the client's windows are written against: objects, components that own
// other components, and method references that can be bound by name.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TObject {
 public:
  virtual ~TObject() = default;
};

// A component belongs to its owner and is freed with it (newest first). Owner and parent (the
// place in a tree of controls or menu items) are separate relations.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  const std::vector<TComponent*>& Components() const { return FComponents; }

  std::string Name;

 private:
  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
};

// A method bound to its object, with the published name it was bound by (so a declaration can
// name it and a test can see which method an event runs).
class TNotifyEvent {
 public:
  TNotifyEvent() = default;
  TNotifyEvent(std::string methodName, std::function<void(TObject*)> code)
      : FMethodName(std::move(methodName)), FCode(std::move(code)) {}
  template <class T>
  TNotifyEvent(T* object, void (T::*method)(TObject*), std::string methodName)
      : FMethodName(std::move(methodName)), FCode([object, method](TObject* sender) { (object->*method)(sender); }) {}

  explicit operator bool() const { return static_cast<bool>(FCode); }
  const std::string& MethodName() const { return FMethodName; }
  void operator()(TObject* sender) const {
    if (FCode) FCode(sender);
  }

 private:
  std::string FMethodName;
  std::function<void(TObject*)> FCode;
};

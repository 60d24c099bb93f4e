#pragma once
// Ownership of GLib/GObject handles inside the GTK backend.
#include <glib-object.h>

#include <memory>
#include <utility>

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};

// Holds one strong reference to a GObject.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a reference the caller owns (a "new" result). A floating reference (fresh widgets) is
// sunk first, so the holder owns exactly one reference either way.
template <class T>
GObjectPtr<T> AdoptRef(T* object) {
  if (object && g_object_is_floating(object)) g_object_ref_sink(object);
  return GObjectPtr<T>(object);
}

// Adds a reference of our own to an object someone else owns.
template <class T>
GObjectPtr<T> RetainRef(T* object) {
  if (object) g_object_ref_sink(object);  // sinks a floating reference, else adds one
  return GObjectPtr<T>(object);
}

struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

// Receives a GError from a GLib call: `Call(..., error.Out())`; frees it at the end.
class GErrorHolder {
 public:
  GErrorHolder() = default;
  ~GErrorHolder() { Clear(); }
  GErrorHolder(const GErrorHolder&) = delete;
  GErrorHolder& operator=(const GErrorHolder&) = delete;
  GError** Out() {
    Clear();
    return &FError;
  }
  explicit operator bool() const { return FError != nullptr; }
  const char* Message() const { return FError ? FError->message : ""; }
  const GError* Get() const { return FError; }

 private:
  void Clear() {
    if (FError) g_error_free(FError);
    FError = nullptr;
  }
  GError* FError = nullptr;
};

// One signal handler connection, disconnected when the holder goes. The holder keeps the
// instance alive (a strong reference), so the disconnect never touches a freed object.
class SignalConnection {
 public:
  SignalConnection() = default;
  template <class Callback>
  SignalConnection(gpointer instance, const char* signal, Callback callback, gpointer data,
                   GConnectFlags flags = GConnectFlags(0))
      : FInstance(RetainRef(G_OBJECT(instance))),
        FId(g_signal_connect_data(instance, signal, G_CALLBACK(callback), data, nullptr, flags)) {}
  SignalConnection(SignalConnection&& other) noexcept
      : FInstance(std::move(other.FInstance)), FId(std::exchange(other.FId, 0)) {}
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      Disconnect();
      FInstance = std::move(other.FInstance);
      FId = std::exchange(other.FId, 0);
    }
    return *this;
  }
  ~SignalConnection() { Disconnect(); }

  void Disconnect() {
    if (FInstance && FId && g_signal_handler_is_connected(FInstance.get(), FId))
      g_signal_handler_disconnect(FInstance.get(), FId);
    FId = 0;
    FInstance.reset();
  }

 private:
  GObjectPtr<GObject> FInstance;
  gulong FId = 0;
};

// The backend's ownership wrappers: each holds exactly the references it says it does.
#include <gtest/gtest.h>

#include "platform/gtk/GObjectPtr.h"

namespace {

// Notes when an object is finalized.
struct Finalized {
  // Set from the weak-reference callback, which runs when the object is finalized. The watcher
  // must therefore outlive the object it watches.
  bool Done = false;
  void Watch(gpointer object) {
    g_object_weak_ref(G_OBJECT(object), [](gpointer self, GObject*) { static_cast<Finalized*>(self)->Done = true; },
                      this);
  }
};

TEST(GObjectPtr, AdoptRefOwnsTheNewReferenceFloatingOrNot) {
  // An initially-unowned object starts with a floating reference. For both types, AdoptRef must
  // leave a single reference that is no longer floating.
  for (GType type : {G_TYPE_OBJECT, G_TYPE_INITIALLY_UNOWNED}) {
    SCOPED_TRACE(g_type_name(type));
    Finalized finalized;
    auto* object = static_cast<GObject*>(g_object_new(type, nullptr));
    finalized.Watch(object);
    GObjectPtr<GObject> held = AdoptRef(object);
    EXPECT_FALSE(g_object_is_floating(held.get()));
    EXPECT_EQ(held->ref_count, 1u);
    // Dropping the only reference finalizes the object; the weak-reference callback records this.
    held.reset();
    EXPECT_TRUE(finalized.Done);
  }
}

TEST(GObjectPtr, RetainRefAddsOneReferenceToAnOwnedObject) {
  Finalized finalized;
  GObjectPtr<GObject> owner = AdoptRef(static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr)));
  finalized.Watch(owner.get());
  GObjectPtr<GObject> second = RetainRef(owner.get());
  EXPECT_EQ(owner->ref_count, 2u);
  second.reset();
  // The owner's remaining reference keeps the object alive after the second holder lets go.
  EXPECT_FALSE(finalized.Done);
  owner.reset();
  EXPECT_TRUE(finalized.Done);
}

TEST(SignalConnection, DisconnectsWhenItGoesAndKeepsTheInstanceAliveMeanwhile) {
  GObjectPtr<GObject> object = AdoptRef(static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr)));
  int calls = 0;
  auto onNotify = +[](GObject*, GParamSpec*, gpointer count) { ++*static_cast<int*>(count); };
  {
    SignalConnection connection(object.get(), "notify", onNotify, &calls);
    EXPECT_EQ(object->ref_count, 2u) << "the connection holds the instance";
    // The moved-from connection is destroyed at the end of the block along with the new one. The
    // emission below shows the handler is still attached after the move.
    SignalConnection moved = std::move(connection);
    g_signal_emit_by_name(object.get(), "notify", nullptr);
    EXPECT_EQ(calls, 1) << "still connected after the move";
  }
  // Leaving the block destroyed both holders, which gave back the connection's reference and
  // disconnected the handler.
  EXPECT_EQ(object->ref_count, 1u);
  g_signal_emit_by_name(object.get(), "notify", nullptr);
  EXPECT_EQ(calls, 1) << "disconnected with the holder";
}

TEST(GErrorHolder, FreesWhatItReceivedAndStartsEmptyForEachCall) {
  GErrorHolder error;
  EXPECT_FALSE(error);
  g_set_error_literal(error.Out(), G_FILE_ERROR, G_FILE_ERROR_NOENT, "first");
  ASSERT_TRUE(error);
  EXPECT_STREQ(error.Message(), "first");
  GError** slot = error.Out();  // a new call: the old error is freed, the slot empty
  EXPECT_EQ(*slot, nullptr);
  EXPECT_FALSE(error);
  // Message yields an empty string, not null, when no error is held.
  EXPECT_STREQ(error.Message(), "");
}

}  // namespace

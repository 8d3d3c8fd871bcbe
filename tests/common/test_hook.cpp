#include "common/Hook.h"

#include <gtest/gtest.h>

#include <memory>

using namespace nbx;

namespace {

// Windows that overlap (the main window rebuilt in a new language before the old one goes) each
// remove only their own hook, whatever the order they go in.
TEST(HookSlot, TheNewestRegistrationAliveIsUsedAndEachRemovesItsOwn)
{
    HookSlot<int> slot;
    EXPECT_EQ(slot.current(), 0);
    auto first = std::make_unique<HookRegistration>(slot.install(1));
    HookRegistration second = slot.install(2);
    EXPECT_EQ(slot.current(), 2);
    EXPECT_EQ(slot.installed(), QList<int>({2, 1}));
    first.reset();
    EXPECT_EQ(slot.current(), 2);
    HookRegistration moved = std::move(second);
    second.reset(); // moved from: removes nothing
    EXPECT_EQ(slot.current(), 2);
    HookRegistration third = slot.install(3);
    moved = slot.install(4); // the hook it held goes
    EXPECT_EQ(slot.installed(), QList<int>({4, 3}));
    moved.reset();
    third.reset();
    EXPECT_TRUE(slot.installed().isEmpty());
}

} // namespace

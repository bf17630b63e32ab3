// The text helpers the workflows share: the port field's number and the core's bytes as Qt text.
#include "app/controller/text_conversion.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using zorviftp::app::detail::fromCore;
using zorviftp::app::detail::leadingInteger;
using zorviftp::app::detail::nsToCpp;

// A parameterized suite hands each text to leadingInteger and compares the int, while a separate
// test sends bytes through fromCore and back through nsToCpp; the two parts share no state.
struct IntegerCase {
    const char* text;
    int value;
};

class LeadingInteger : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(LeadingInteger, ReadsTheNumberAtTheStartAndHoldsItAtTheBounds) {
    EXPECT_EQ(leadingInteger(QString::fromUtf8(GetParam().text)), GetParam().value) << GetParam().text;
}

// 4294967317 is 2^32 + 21, so a conversion that wrapped to 32 bits would give 21 where INT_MAX is
// expected.
INSTANTIATE_TEST_SUITE_P(
    Texts, LeadingInteger,
    ::testing::Values(IntegerCase{"2121", 2121}, IntegerCase{"  22 ", 22}, IntegerCase{"+990", 990},
                      IntegerCase{"-5", -5}, IntegerCase{"21abc", 21}, IntegerCase{"abc", 0},
                      IntegerCase{"", 0}, IntegerCase{"- 5", 0}, IntegerCase{"2147483647", INT_MAX},
                      IntegerCase{"2147483648", INT_MAX}, IntegerCase{"99999999999999999999999", INT_MAX},
                      IntegerCase{"-99999999999999999999999", INT_MIN}, IntegerCase{"4294967317", INT_MAX}));

TEST(FromCore, KeepsUtf8AndRoundTripsThroughNsToCpp) {
    const std::string name = "Fotos \xC3\xA4 2024 \xE2\x9C\x93";
    EXPECT_EQ(nsToCpp(fromCore(name)), name);
    // The explicit length keeps the NUL inside the string; a conversion that stopped there would
    // give a size of 1.
    EXPECT_EQ(fromCore(std::string("a\0b", 3)).size(), 3);
}

} // namespace

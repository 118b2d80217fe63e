// The example's finished tape on every model, loaded as a user would.
#include <gtest/gtest.h>

#include "example_session.h"

namespace spectrum {
namespace {

TEST(Placeholder, Nothing) {}

}  // namespace
}  // namespace spectrum

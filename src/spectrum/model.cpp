/*
 * Keeps one constant entry per model and returns a reference to it that stays valid for the rest
 * of the program.
 */
#include "spectrum/model.h"

namespace zx {

const ModelFacts& facts(Model model) {
  static const ModelFacts zx48{"48K", 69888, 32, {"48"}, 0, false, false, false};
  static const ModelFacts zx128{"128K", 70908, 36, {"128-0", "128-1"}, 1, true, false, true};
  static const ModelFacts plus2{"+2", 70908, 36, {"plus2-0", "plus2-1"}, 1, true, false, true};
  static const ModelFacts plus2a{
      "+2A/+3", 70908, 32, {"plus3-0", "plus3-1", "plus3-2", "plus3-3"}, 3, true, true, true};
  switch (model) {
    case Model::zx48:
      return zx48;
    case Model::zx128:
      return zx128;
    case Model::plus2:
      return plus2;
    case Model::plus2a:
      // Leaves the switch for the final return, so a value outside the enum gets this entry too.
      break;
  }
  return plus2a;
}

}  // namespace zx

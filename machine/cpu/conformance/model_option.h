// CPU models as the conformance tools name them on their command lines.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/cpu/model.h"

namespace machine {

// Every model this build has, oldest first.
inline const std::vector<Model>& all_models() {
  static const std::vector<Model> models = {Model::i8086, Model::i80286, Model::i80386, Model::i80486,
                                              Model::pentium};
  return models;
}

// "8086", "286" or "80286", ...
inline std::optional<Model> model_named(std::string_view name) {
  for (Model m : all_models())
    if (name == model_name(m) || name == "80" + std::string(model_name(m))) return m;
  return std::nullopt;
}

// "8086|286", for usage lines.
inline std::string model_list() {
  std::string s;
  for (Model m : all_models()) s += (s.empty() ? "" : "|") + std::string(model_name(m));
  return s;
}

}  // namespace machine

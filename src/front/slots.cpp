// Slot assignment: walks each unit's nodes and gives every name they use an index.
#include "front/slots.h"

#include <memory>
#include <unordered_set>
#include <vector>

namespace vkr {
namespace {

// The unit's nodes: its first node and, transitively, the blocks run in the same store.
std::vector<Node*> UnitNodes(std::unordered_map<std::string, Node>& nodes,
                             const std::string& first) {
  std::vector<Node*> members;
  std::unordered_set<std::string> seen{first};
  std::vector<std::string> pending{first};
  while (!pending.empty()) {
    auto it = nodes.find(pending.back());
    pending.pop_back();
    if (it == nodes.end()) continue;
    members.push_back(&it->second);
    for (const Action& a : it->second) {
      if (!OpRunsBlock(a.op) || a.op == Op::Func) continue;
      if (seen.insert(a.Target).second) pending.push_back(a.Target);
    }
  }
  return members;
}

// A function body's layout starts with its parameters and "_return_". Gives the layout (null
// when the unit has no nodes). `root` is the layout of the text's root, null for the root itself.
std::shared_ptr<const SlotLayout> LayOut(std::unordered_map<std::string, Node>& nodes,
                                         const std::string& first, bool function_body,
                                         const std::vector<Sym>& params,
                                         const std::shared_ptr<const SlotLayout>& root) {
  std::vector<Node*> members = UnitNodes(nodes, first);
  if (members.empty()) return nullptr;
  auto layout = std::make_shared<SlotLayout>();
  layout->first_node = first;
  layout->root = root;
  for (Sym param : params) layout->Add(param);
  if (function_body) layout->return_at = layout->Add(Intern("_return_"));
  for (Node* node : members) {
    for (const Action& a : *node) {
      layout->Add(a.target_sym);
      for (Sym operand : a.operand_syms) layout->Add(operand);
    }
  }
  // The copies a `for` keeps of what it walks, last, so the names above keep their indices.
  for (Node* node : members) {
    for (const Action& a : *node) {
      if (a.op != Op::For) continue;
      for (size_t i = 0; i + 1 < a.operand_syms.size() && i < a.Variables.size(); i += 2) {
        layout->Add(ForCopySym(a, i));
      }
    }
  }
  for (Node* node : members) {
    for (Action& a : *node) {
      a.unit = layout;
      a.target_slot = layout->Find(a.target_sym);
      a.type_slot = layout->Find(a.type_sym);
      a.root_type_slot = root ? root->Find(a.type_sym) : SlotLayout::kNone;
      a.operand_slots.clear();
      for (Sym operand : a.operand_syms) a.operand_slots.push_back(layout->Find(operand));
    }
  }
  return layout;
}

}  // namespace

void AssignSlots(std::unordered_map<std::string, Node>& nodes, const std::string& root) {
  struct Body {
    std::string node;
    bool function_body;
    std::vector<Sym> params;
  };
  std::vector<Body> bodies;
  for (const auto& [name, node] : nodes) {
    for (const Action& a : node) {
      if (a.op == Op::Func && !a.operand_syms.empty()) {
        bodies.push_back({a.Target, true, {a.operand_syms.begin() + 1, a.operand_syms.end()}});
      } else if (a.op == Op::Process || a.op == Op::Pool || a.op == Op::Pool2) {
        bodies.push_back({a.Target, false, {}});
      }
    }
  }
  const std::shared_ptr<const SlotLayout> root_layout = LayOut(nodes, root, false, {}, nullptr);
  for (const Body& body : bodies) {
    LayOut(nodes, body.node, body.function_body, body.params, root_layout);
  }
}

}  // namespace vkr

#include "ecs/schedule.hpp"

#include <algorithm>
#include <queue>

namespace ecs {

int Schedule::set_index(const std::string& name) {
  auto it = set_names_.find(name);
  if (it != set_names_.end()) return it->second;
  const int index = static_cast<int>(sets_.size());
  sets_.push_back({name, {}, {}});
  set_names_.emplace(name, index);
  return index;
}

int Schedule::anonymous_set() {
  const int index = static_cast<int>(sets_.size());
  sets_.push_back({"(group " + std::to_string(++anonymous_count_) + ")", {}, {}});
  return index;
}

Schedule::Ref Schedule::add(SystemConfigs& configs) {
  Ref handle{};
  if (configs.system_) {
    const int index = static_cast<int>(systems_.size());
    SystemNode node;
    node.sets.push_back(set_index(configs.system_->name()));
    for (auto& s : configs.in_sets_) node.sets.push_back(set_index(s.name()));
    node.conditions = std::move(configs.conditions_);
    node.system = std::move(configs.system_);
    systems_.push_back(std::move(node));
    handle = {false, index};
  } else {
    const int group = anonymous_set();
    // set_index may grow sets_, so the parent's index is taken before the
    // group's node is looked up.
    for (auto& s : configs.in_sets_) {
      const int parent = set_index(s.name());
      sets_[group].parents.push_back(parent);
    }
    sets_[group].conditions = std::move(configs.conditions_);
    std::vector<Ref> members;
    for (auto& child : configs.children_) {
      const Ref r = add(child);
      if (r.is_set)
        sets_[r.index].parents.push_back(group);
      else
        systems_[r.index].sets.push_back(group);
      members.push_back(r);
    }
    if (configs.chained_)
      for (std::size_t i = 1; i < members.size(); ++i) edges_.push_back({members[i - 1], members[i]});
    handle = {true, group};
  }
  for (auto& s : configs.before_) edges_.push_back({handle, {true, set_index(s.name())}});
  for (auto& s : configs.after_) edges_.push_back({{true, set_index(s.name())}, handle});
  return handle;
}

void Schedule::add_systems(SystemConfigs configs) {
  add(configs);
  dirty_ = true;
}

void Schedule::configure_sets(SetConfigs configs) {
  std::vector<int> indices;
  for (auto& s : configs.sets_) indices.push_back(set_index(s.name()));
  for (const int k : indices) {
    for (auto& p : configs.in_sets_) sets_[k].parents.push_back(set_index(p.name()));
    for (auto& b : configs.before_) edges_.push_back({{true, k}, {true, set_index(b.name())}});
    for (auto& a : configs.after_) edges_.push_back({{true, set_index(a.name())}, {true, k}});
    for (auto& c : configs.conditions_) sets_[k].conditions.push_back(c);
  }
  if (configs.chained_)
    for (std::size_t i = 1; i < indices.size(); ++i)
      edges_.push_back({{true, indices[i - 1]}, {true, indices[i]}});
  dirty_ = true;
}

std::expected<void, ScheduleError> Schedule::initialize(World& world) {
  // Nodes: systems first, then two per set (its begin and its end), so a set
  // orders its members even when it is empty or its members come later.
  const int n = static_cast<int>(systems_.size());
  const int total = n + 2 * static_cast<int>(sets_.size());
  auto begin_of = [n](int set) { return n + 2 * set; };
  auto end_of = [n](int set) { return n + 2 * set + 1; };
  std::vector<std::vector<int>> out(total), in(total);
  auto edge = [&](int a, int b) {
    out[a].push_back(b);
    in[b].push_back(a);
  };
  for (int k = 0; k < static_cast<int>(sets_.size()); ++k) {
    edge(begin_of(k), end_of(k));
    for (const int p : sets_[k].parents) {
      edge(begin_of(p), begin_of(k));
      edge(end_of(k), end_of(p));
    }
  }
  for (int i = 0; i < n; ++i)
    for (const int k : systems_[i].sets) {
      edge(begin_of(k), i);
      edge(i, end_of(k));
    }
  for (const auto& [a, b] : edges_) edge(a.is_set ? end_of(a.index) : a.index, b.is_set ? begin_of(b.index) : b.index);

  // Kahn's algorithm; set nodes go first (they cost nothing and only release
  // constraints), systems by registration order.
  std::vector<int> indegree(total);
  for (int v = 0; v < total; ++v) indegree[v] = static_cast<int>(in[v].size());
  auto later = [n](int a, int b) {
    const bool a_sys = a < n, b_sys = b < n;
    if (a_sys != b_sys) return a_sys;  // sets first
    return a > b;
  };
  std::priority_queue<int, std::vector<int>, decltype(later)> ready(later);
  for (int v = 0; v < total; ++v)
    if (indegree[v] == 0) ready.push(v);
  std::vector<int> order;
  int visited = 0;
  while (!ready.empty()) {
    const int v = ready.top();
    ready.pop();
    ++visited;
    if (v < n) order.push_back(v);
    for (const int w : out[v])
      if (--indegree[w] == 0) ready.push(w);
  }

  if (visited < total) {
    // Every node left has a predecessor that is also left: walk backwards
    // until a node repeats; the walk from there is a cycle.
    int v = 0;
    while (indegree[v] == 0) ++v;
    std::vector<int> walk;
    std::vector<int> seen_at(total, -1);
    while (seen_at[v] < 0) {
      seen_at[v] = static_cast<int>(walk.size());
      walk.push_back(v);
      for (const int p : in[v])
        if (indegree[p] > 0) {
          v = p;
          break;
        }
    }
    std::vector<int> cycle(walk.begin() + seen_at[v], walk.end());
    std::reverse(cycle.begin(), cycle.end());
    ScheduleError error;
    for (const int c : cycle)
      if (c < n) error.cycle.push_back(systems_[c].system->name());
    if (error.cycle.empty())
      for (const int c : cycle)
        if (error.cycle.empty() || error.cycle.back() != sets_[(c - n) / 2].name)
          error.cycle.push_back(sets_[(c - n) / 2].name);
    error.message = "schedule " + name_ + " has an ordering cycle: ";
    for (const auto& name : error.cycle) error.message += name + " -> ";
    error.message += error.cycle.front();
    return std::unexpected(std::move(error));
  }

  order_ = std::move(order);
  for (auto& node : systems_) {
    node.condition_sets.clear();
    std::vector<int> stack(node.sets.begin(), node.sets.end());
    std::vector<bool> seen(sets_.size());
    while (!stack.empty()) {
      const int k = stack.back();
      stack.pop_back();
      if (seen[k]) continue;
      seen[k] = true;
      if (!sets_[k].conditions.empty()) node.condition_sets.push_back(k);
      for (const int p : sets_[k].parents) stack.push_back(p);
    }
    std::sort(node.condition_sets.begin(), node.condition_sets.end());
    node.system->initialize(world);
    for (auto& c : node.conditions) c.initialize(world);
  }
  for (auto& set : sets_)
    for (auto& c : set.conditions) c.initialize(world);
  set_state_.assign(sets_.size(), -1);
  dirty_ = false;
  reported_ = false;
  return {};
}

void Schedule::run(World& world) {
  if (dirty_) {
    auto built = initialize(world);
    if (!built) {
      if (!reported_) log::error(built.error().message);
      reported_ = true;
      return;
    }
  }
  std::fill(set_state_.begin(), set_state_.end(), -1);
  for (const int i : order_) {
    auto& node = systems_[i];
    bool run = true;
    for (const int k : node.condition_sets) {
      if (set_state_[k] < 0) {
        bool ok = true;
        for (auto& c : sets_[k].conditions) ok = c.evaluate(world) && ok;
        set_state_[k] = ok ? 1 : 0;
      }
      if (set_state_[k] == 0) {
        run = false;
        break;
      }
    }
    if (!run) continue;
    for (auto& c : node.conditions)
      if (!c.evaluate(world)) {
        run = false;
        break;
      }
    if (run) node.system->run(world);
  }
}

std::vector<std::string> Schedule::system_order() const {
  std::vector<std::string> names;
  for (const int i : order_) names.push_back(systems_[i].system->name());
  return names;
}

}  // namespace ecs

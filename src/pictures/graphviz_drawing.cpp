#include "pictures/graphviz_drawing.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pictures/picture_label.h"

namespace zachet::pictures {

namespace {

constexpr const char kFont[] = "DejaVu Sans";
constexpr const char kChainColour[] = "#d62728";
constexpr const char kFadedLine[] = "#c8c8c8";
constexpr const char kFadedText[] = "#a0a0a0";
// Past this many debts dot's crossing reduction and placement would take
// seconds to minutes: they are cut short, arrows drawn straight and their
// amounts set beside them (labels on an arrow are nodes of their own to
// dot), and the firms are ranked in groups (below), so that 1,000 debts
// are drawn in a fraction of a second.
constexpr std::size_t kQuickLayoutDebts = 150;
// dot ranks a dense net by its longest path, about a hundred ranks for 200
// firms, and an arrow across k ranks is k - 1 hidden nodes to order: tens
// of thousands. A few firms a rank, in depth-first order, keep the arrows
// short; four keeps the picture about twice as tall as it is wide.
constexpr std::size_t kQuickFirmsPerRank = 4;

// Graphviz takes char* for text it only reads.
char* writable(std::string& text) {
  return text.data();
}

void set_default(Agraph_t* graph, int kind, std::string name, std::string value) {
  agattr(graph, kind, writable(name), writable(value));
}

void set(void* object, std::string name, std::string value) {
  std::string none;
  agsafeset(object, writable(name), writable(value), writable(none));
}

void set_html(Agraph_t* graph, void* object, std::string name, std::string html) {
  char* label = agstrdup_html(graph, writable(html));
  agset(object, writable(name), label);
  agstrfree(graph, label);
}

std::string hex_colour(int red, int green, int blue) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", red, green, blue);
  return text;
}

// Grey for a debt the clearing leaves alone, green for one it cancels
// whole, and between by the share cancelled.
std::string share_colour(const ledger::Debt& debt, ledger::amount after) {
  const double share =
      debt.sum > 0
          ? std::clamp(static_cast<double>(debt.sum - after) / static_cast<double>(debt.sum), 0.0,
                       1.0)
          : 0.0;
  auto mix = [share](int from, int to) {
    return static_cast<int>(std::lround(from + (to - from) * share));
  };
  return hex_colour(mix(0xb0, 0x1a), mix(0xb0, 0x98), mix(0xb0, 0x50));
}

struct GraphClose {
  void operator()(Agraph_t* graph) const { agclose(graph); }
};
using Graph = std::unique_ptr<Agraph_t, GraphClose>;

void style_debt(Agedge_t* edge, const PictureDebt& drawn, const char* label_name) {
  std::string label = std::to_string(drawn.debt.sum);
  if (drawn.after) label += " \u2192 " + std::to_string(*drawn.after);
  set(edge, label_name, label);
  switch (drawn.style) {
    case DebtStyle::plain:
      break;
    case DebtStyle::chain:
      set(edge, "color", kChainColour);
      set(edge, "fontcolor", kChainColour);
      set(edge, "penwidth", "3");
      break;
    case DebtStyle::faded:
      set(edge, "color", kFadedLine);
      set(edge, "fontcolor", kFadedText);
      break;
    case DebtStyle::cleared: {
      const std::string colour = share_colour(drawn.debt, *drawn.after);
      set(edge, "color", colour);
      if (drawn.after != drawn.debt.sum) set(edge, "penwidth", "2");
      break;
    }
  }
}

// Each firm's rank for the quick layout, by place in `picture.firms`: the
// firms in reverse depth-first finishing order (a firm before the firms it
// owes, but around a circle), kQuickFirmsPerRank a rank. `by_debtor` holds
// the debts grouped by debtor in firm order.
std::vector<std::size_t> quick_ranks(const Picture& picture,
                                     const std::vector<std::size_t>& place_of,
                                     const std::vector<const PictureDebt*>& by_debtor) {
  const std::size_t firms = picture.firms.size();
  std::vector<std::size_t> first_debt(firms + 1, 0);  // each place's debts in by_debtor
  for (const PictureDebt* drawn : by_debtor) ++first_debt[place_of[drawn->debt.debtor.index] + 1];
  for (std::size_t k = 0; k < firms; ++k) first_debt[k + 1] += first_debt[k];
  std::vector<std::size_t> finished;  // places, in finishing order
  finished.reserve(firms);
  std::vector<bool> seen(firms, false);
  std::vector<std::pair<std::size_t, std::size_t>> stack;  // place, next debt
  for (std::size_t root = 0; root < firms; ++root) {
    if (seen[root]) continue;
    seen[root] = true;
    stack.emplace_back(root, first_debt[root]);
    while (!stack.empty()) {
      auto& [place, next] = stack.back();
      if (next == first_debt[place + 1]) {
        finished.push_back(place);
        stack.pop_back();
        continue;
      }
      const std::size_t to = place_of[by_debtor[next++]->debt.creditor.index];
      if (!seen[to]) {
        seen[to] = true;
        stack.emplace_back(to, first_debt[to]);
      }
    }
  }
  std::vector<std::size_t> rank(firms, 0);
  for (std::size_t k = 0; k < firms; ++k) rank[finished[firms - 1 - k]] = k / kQuickFirmsPerRank;
  return rank;
}

Graph build_graph(const ledger::FirmNames& names, const Picture& picture) {
  std::string graph_name = "debts";
  Graph graph(agopen(writable(graph_name), Agdirected, nullptr));
  Agraph_t* g = graph.get();
  set_default(g, AGRAPH, "rankdir", "LR");
  set_default(g, AGRAPH, "fontname", kFont);
  set_default(g, AGRAPH, "fontsize", "11");
  set_default(g, AGRAPH, "label", "");
  set_default(g, AGNODE, "shape", "box");
  set_default(g, AGNODE, "fontname", kFont);
  set_default(g, AGNODE, "fontsize", "11");
  set_default(g, AGNODE, "color", "black");
  set_default(g, AGNODE, "fontcolor", "black");
  set_default(g, AGNODE, "label", "");
  set_default(g, AGEDGE, "fontname", kFont);
  set_default(g, AGEDGE, "fontsize", "10");
  set_default(g, AGEDGE, "color", "black");
  set_default(g, AGEDGE, "fontcolor", "black");
  set_default(g, AGEDGE, "penwidth", "1");
  const bool quick = picture.debts.size() > kQuickLayoutDebts;
  const char* edge_label = quick ? "xlabel" : "label";
  set_default(g, AGEDGE, edge_label, "");
  if (quick) {
    set_default(g, AGRAPH, "splines", "line");
    set_default(g, AGRAPH, "mclimit", "0.001");
    set_default(g, AGRAPH, "remincross", "false");
    set_default(g, AGRAPH, "nslimit", "0.02");
    set_default(g, AGRAPH, "nslimit1", "0.02");
  }
  if (picture.chain_sum) set(g, "label", "chain sum: " + std::to_string(*picture.chain_sum));

  // Firms by number, each followed by its debts in ledger order, a
  // creditor's node made when first met: the order the DOT text lists
  // them in, so that the text read back lays out as this graph does.
  // Anonymous edges: parallel debts stay separate arrows.
  std::vector<std::size_t> place_of(names.size(), 0);
  for (std::size_t k = 0; k < picture.firms.size(); ++k) place_of[picture.firms[k].index] = k;
  std::vector<Agnode_t*> node_of(names.size(), nullptr);
  auto node = [&](ledger::FirmId firm) {
    if (node_of[firm.index] != nullptr) return node_of[firm.index];
    // Appended in place: g++ 12 at -O3 takes "f" + a temporary for an overlap.
    std::string id = "f";
    id.append(std::to_string(firm.index));
    Agnode_t* made = agnode(g, writable(id), 1);
    set_html(g, made, "label", html_label_text(names.text(firm)));
    if (picture.faded_firms[place_of[firm.index]]) {
      set(made, "color", kFadedLine);
      set(made, "fontcolor", kFadedText);
    }
    return node_of[firm.index] = made;
  };
  std::vector<const PictureDebt*> by_debtor;
  by_debtor.reserve(picture.debts.size());
  for (const PictureDebt& drawn : picture.debts) by_debtor.push_back(&drawn);
  std::stable_sort(by_debtor.begin(), by_debtor.end(), [](const auto* a, const auto* b) {
    return a->debt.debtor.index < b->debt.debtor.index;
  });
  const std::vector<std::size_t> rank =
      quick ? quick_ranks(picture, place_of, by_debtor) : std::vector<std::size_t>();
  auto next_debt = by_debtor.begin();
  for (const ledger::FirmId firm : picture.firms) {
    Agnode_t* debtor = node(firm);
    for (; next_debt != by_debtor.end() && (*next_debt)->debt.debtor == firm; ++next_debt) {
      Agnode_t* creditor = node((*next_debt)->debt.creditor);
      Agedge_t* edge = agedge(g, debtor, creditor, nullptr, 1);
      style_debt(edge, **next_debt, edge_label);
      // An arrow back or within a rank does not rank its firms.
      if (quick && rank[place_of[firm.index]] >= rank[place_of[(*next_debt)->debt.creditor.index]])
        set(edge, "constraint", "false");
    }
  }
  if (quick) {
    std::vector<Agraph_t*> ranks((picture.firms.size() + kQuickFirmsPerRank - 1) /
                                 kQuickFirmsPerRank);
    for (std::size_t r = 0; r < ranks.size(); ++r) {
      std::string name = "rank" + std::to_string(r);
      ranks[r] = agsubg(g, writable(name), 1);
      set(ranks[r], "rank", "same");
    }
    for (std::size_t k = 0; k < picture.firms.size(); ++k)
      agsubnode(ranks[rank[k]], node(picture.firms[k]), 1);
  }
  return graph;
}

Result<std::string, std::string> graph_text(Agraph_t* graph) {
  char* bytes = nullptr;
  std::size_t length = 0;
  std::FILE* stream = open_memstream(&bytes, &length);
  if (stream == nullptr) return failure(std::string("no memory for the graph's text"));
  const int written = agwrite(graph, stream);
  std::fclose(stream);
  std::string text(bytes, length);
  std::free(bytes);  // NOLINT(cppcoreguidelines-no-malloc): open_memstream's buffer
  if (written != 0) return failure(std::string("Graphviz could not write the graph"));
  return text;
}

// Graphviz's last complaint, its first line.
std::string graphviz_error(std::string_view what) {
  std::string text(what);
  if (const char* last = aglasterr(); last != nullptr && *last != '\0') {
    std::string said(last);
    said.erase(std::find(said.begin(), said.end(), '\n'), said.end());
    text += ": " + said;
  }
  return text;
}

const char* renderer_of(PictureFormat format) {
  switch (format) {
    case PictureFormat::svg:
      return "svg";
    case PictureFormat::png:
      return "png";
    case PictureFormat::pdf:
      return "pdf";
    case PictureFormat::dot:
      break;
  }
  return "dot";
}

// Graphviz's context, made once and kept for the process: 2.43 keeps
// the last font it measured in a static of its own, which a second context
// after gvFreeContext would read freed. Graphviz's state is process-wide
// anyway, so nothing is lost.
GVC_t* graphviz_context() {
  static GVC_t* const context = gvContext();
  return context;
}

// Lays out and renders, with Graphviz's messages kept off standard error.
Result<std::string, std::string> rendered(Agraph_t* graph, PictureFormat format) {
  GVC_t* const context = graphviz_context();
  if (context == nullptr) return failure(std::string("Graphviz could not start"));
  std::string layout = "dot";
  if (gvLayout(context, graph, writable(layout)) != 0)
    return failure(graphviz_error("Graphviz's dot layout failed"));
  char* bytes = nullptr;
  unsigned int length = 0;
  const int status = gvRenderData(context, graph, renderer_of(format), &bytes, &length);
  std::string image;
  if (bytes != nullptr) image.assign(bytes, length);
  gvFreeRenderData(bytes);
  gvFreeLayout(context, graph);
  if (status != 0 || image.empty())
    return failure(graphviz_error(std::string("Graphviz cannot render ") + renderer_of(format)));
  return image;
}

}  // namespace

std::optional<PictureFormat> format_of_file_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (extension == "dot") return PictureFormat::dot;
  if (extension == "svg") return PictureFormat::svg;
  if (extension == "png") return PictureFormat::png;
  if (extension == "pdf") return PictureFormat::pdf;
  return std::nullopt;
}

Result<std::string, std::string> draw_picture(const ledger::FirmNames& names,
                                              const Picture& picture, PictureFormat format) {
  const agerrlevel_t was = agseterr(AGMAX);
  Result<std::string, std::string> text = graph_text(build_graph(names, picture).get());
  if (!text || format == PictureFormat::dot) {
    agseterr(was);
    return text;
  }
  // Drawn from the text, so that the picture is the one the DOT describes
  // (Graphviz's layout depends on the order it made nodes and edges in).
  const Graph read_back(agmemread(text->c_str()));
  // A bitmap at most 40 inches a side: 1,000 debts would be 18,000 pixels
  // square and a gigabyte to draw.
  if (read_back && format == PictureFormat::png) set(read_back.get(), "size", "40,40");
  Result<std::string, std::string> drawn =
      read_back ? rendered(read_back.get(), format)
                : Result<std::string, std::string>(
                      failure(graphviz_error("Graphviz cannot read the graph")));
  agseterr(was);
  return drawn;
}

}  // namespace zachet::pictures

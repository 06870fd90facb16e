// SPDX-License-Identifier: Apache-2.0
// The inline SVG charts of the report pages: a grouped bar chart and a line chart over one value
// axis. Only shapes and text; colours come from the page's style sheet.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "report/Html_Parts.h"

namespace {

// The chart's frame in SVG units; the page scales it to its column. A bar chart stands in one of
// two columns, the line chart of many days across the page: each is about as wide in units as on
// a screen in pixels, so its text is about the table's size.
constexpr double BAR_WIDTH = 560;
constexpr double LINE_WIDTH = 1100;
constexpr double HEIGHT = 270;
constexpr double LEFT = 64;
constexpr double RIGHT = 12;
constexpr double TOP = 30;
constexpr double BOTTOM = 46;

// Appends the parts to out in one go, without temporary strings.
void Append(std::string* out, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) out->append(part);
}

std::string Num(double v) {
  char text[32];
  (void)std::snprintf(text, sizeof text, "%.1f", v);  // 32 bytes hold any chart coordinate
  return text;
}

// A value as a short axis or bar label: 12345678 as "12.3M", 4500 as "4.5k".
std::string Short_Text(double v) {
  double a = std::fabs(v);
  char text[32];
  if (a >= 1e9) {
    (void)std::snprintf(text, sizeof text, "%.3gG", v / 1e9);  // at most 3 digits and a suffix
  } else if (a >= 1e6) {
    (void)std::snprintf(text, sizeof text, "%.3gM", v / 1e6);  // at most 3 digits and a suffix
  } else if (a >= 1e4) {
    (void)std::snprintf(text, sizeof text, "%.3gk", v / 1e3);  // at most 3 digits and a suffix
  } else {
    return Whole_Text(v);
  }
  return text;
}

// The value axis: from lo to hi in steps of 1, 2 or 5 times a power of ten, 0 included; whole
// steps when every value is whole (counts and Won), so that no two labels read the same.
struct Axis {
  double lo = 0;
  double hi = 1;
  double step = 1;
  double Y(double v) const { return TOP + (HEIGHT - TOP - BOTTOM) * (hi - v) / (hi - lo); }
};

Axis Axis_Of(const std::vector<Chart_Series>& series) {
  double lo = 0, hi = 0;
  bool whole = true;
  for (const Chart_Series& s : series) {
    for (double v : s.values) {
      if (std::isnan(v)) continue;  // a value that is not known
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      whole = whole && v == std::floor(v);
    }
  }
  if (hi - lo <= 0) hi = lo + 1;
  double raw = (hi - lo) / 4;
  double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  for (double f : {1.0, 2.0, 5.0, 10.0}) {
    step = f * power;
    if (step >= raw) break;
  }
  if (whole) step = std::max(step, 1.0);
  Axis axis;
  axis.step = step;
  axis.lo = std::floor(lo / step) * step;
  axis.hi = std::ceil(hi / step) * step;
  return axis;
}

std::string Frame_Start(std::string_view title, const Axis& axis, double width) {
  std::string svg = "<svg viewBox=\"0 0 " + Num(width) + " " + Num(HEIGHT) +
                    "\" role=\"img\" aria-label=\"" + Html_Escape(title) + "\">\n";
  svg += "<text x=\"" + Num(LEFT) + "\" y=\"18\" font-size=\"14\" font-weight=\"bold\">" +
         Html_Escape(title) + "</text>\n";
  for (double v = axis.lo; v <= axis.hi + axis.step / 2; v += axis.step) {
    std::string y = Num(axis.Y(v));
    Append(&svg, {"<line class=\"grid-line\" x1=\"", Num(LEFT), "\" x2=\"", Num(width - RIGHT),
                  "\" y1=\"", y, "\" y2=\"", y, "\"/>"});
    svg += "<text x=\"" + Num(LEFT - 6) + "\" y=\"" + Num(axis.Y(v) + 4) +
           "\" font-size=\"11\" text-anchor=\"end\">" + Short_Text(v) + "</text>\n";
  }
  std::string y0 = Num(axis.Y(0));
  svg += "<line class=\"axis\" x1=\"" + Num(LEFT) + "\" x2=\"" + Num(width - RIGHT) + "\" y1=\"" +
         y0 + "\" y2=\"" + y0 + "\"/>\n";
  return svg;
}

// The legend along the bottom edge: a swatch and the name of each series.
std::string Legend(const std::vector<Chart_Series>& series) {
  std::string svg;
  double x = LEFT;
  for (const Chart_Series& s : series) {
    svg += "<rect class=\"" + Html_Escape(s.css_class) + "\" x=\"" + Num(x) + "\" y=\"" +
           Num(HEIGHT - 14) + "\" width=\"12\" height=\"12\"/>";
    svg += "<text x=\"" + Num(x + 16) + "\" y=\"" + Num(HEIGHT - 4) + "\" font-size=\"12\">" +
           Html_Escape(s.name) + "</text>\n";
    x += 28 + 7.2 * static_cast<double>(s.name.size());
  }
  return svg;
}

// The label of the group or point at x, under the plot; css is an attribute or nothing. Centred
// under x, or ended at the frame's right edge when it would run past it (its width reckoned at
// 0.62 of the font size a character, above what DejaVu Sans takes for digits and letters).
std::string X_Label(const std::string& label, double x, const char* css, double width) {
  double half = 0.62 * 12 * static_cast<double>(label.size()) / 2;
  bool past = x + half > width - 2;
  return "<text" + std::string(css) + " x=\"" + Num(past ? width - 2 : x) + "\" y=\"" +
         Num(HEIGHT - BOTTOM + 16) + "\" font-size=\"12\" text-anchor=\"" +
         (past ? "end" : "middle") + "\">" + Html_Escape(label) + "</text>\n";
}

}  // namespace

std::string Bar_Chart_Svg(std::string_view title, const std::vector<std::string>& labels,
                          const std::vector<Chart_Series>& series) {
  Axis axis = Axis_Of(series);
  std::string svg = Frame_Start(title, axis, BAR_WIDTH);
  double group =
      (BAR_WIDTH - LEFT - RIGHT) / static_cast<double>(std::max<size_t>(labels.size(), 1));
  double bar = group * 0.8 / static_cast<double>(std::max<size_t>(series.size(), 1));
  for (size_t i = 0; i < labels.size(); ++i) {
    double x0 = LEFT + group * static_cast<double>(i) + group * 0.1;
    for (size_t k = 0; k < series.size(); ++k) {
      double v = i < series[k].values.size() ? series[k].values[i] : 0;
      double top = std::min(axis.Y(v), axis.Y(0));
      double height = std::fabs(axis.Y(v) - axis.Y(0));
      double x = x0 + bar * static_cast<double>(k);
      svg += "<rect class=\"" + Html_Escape(series[k].css_class) + "\" x=\"" + Num(x + 1) +
             "\" y=\"" + Num(top) + "\" width=\"" + Num(std::max(bar - 2, 1.0)) + "\" height=\"" +
             Num(height) + "\"><title>" + Html_Escape(labels[i]) + ", " +
             Html_Escape(series[k].name) + ": " + Grouped(Whole_Text(v)) + "</title></rect>";
      svg += "<text x=\"" + Num(x + bar / 2) + "\" y=\"" + Num(top - 3) +
             "\" font-size=\"10\" text-anchor=\"middle\">" + Short_Text(v) + "</text>\n";
    }
    svg += X_Label(labels[i], x0 + group * 0.4, "", BAR_WIDTH);
  }
  if (series.size() > 1) svg += Legend(series);
  return svg + "</svg>\n";
}

std::string Line_Chart_Svg(std::string_view title, const std::vector<std::string>& labels,
                           const std::vector<Chart_Series>& series,
                           const std::vector<bool>& marked) {
  Axis axis = Axis_Of(series);
  std::string svg = Frame_Start(title, axis, LINE_WIDTH);
  size_t n = labels.size();
  double span = LINE_WIDTH - LEFT - RIGHT - 40;
  auto x_of = [&](size_t i) {
    return LEFT + 20 +
           (n <= 1 ? span / 2 : span * static_cast<double>(i) / (static_cast<double>(n) - 1));
  };
  size_t every = n <= 12 ? 1 : (n + 11) / 12;
  for (size_t i = 0; i < n; ++i) {
    bool mark = i < marked.size() && marked[i];
    if (mark || i % every == 0)
      svg += X_Label(labels[i], x_of(i), mark ? " class=\"mark\"" : "", LINE_WIDTH);
  }
  for (const Chart_Series& s : series) {
    std::string css = Html_Escape(s.css_class);
    std::string lines;  // one polyline per run of known values
    std::string points;
    std::string dots;
    auto end_line = [&] {
      if (!points.empty())
        Append(&lines, {"<polyline class=\"", css, "\" points=\"", points, "\"/>\n"});
      points.clear();
    };
    for (size_t i = 0; i < n && i < s.values.size(); ++i) {
      if (std::isnan(s.values[i])) {
        end_line();
        continue;
      }
      std::string x = Num(x_of(i)), y = Num(axis.Y(s.values[i]));
      Append(&points, {x, ",", y, " "});
      Append(&dots, {"<circle class=\"", css, "\" cx=\"", x, "\" cy=\"", y, "\" r=\"3.5\"><title>",
                     Html_Escape(labels[i]), ", ", Html_Escape(s.name), ": ",
                     Grouped(Whole_Text(s.values[i])), "</title></circle>"});
      if (i < marked.size() && marked[i])
        Append(&dots, {"<circle class=\"ring\" cx=\"", x, "\" cy=\"", y, "\" r=\"8\"/>"});
    }
    end_line();
    svg += lines + dots + "\n";
  }
  svg += Legend(series);
  return svg + "</svg>\n";
}

# Rewrites the paragraph macros scdoc 1.11 writes where no paragraph follows, which mandoc's lint
# warns about and groff ignores: a .P right after a section heading or right before a heading or
# another .P is dropped; a .P right before an .RE moves after it, where it still separates the
# indented block from what follows.
function heading_or_paragraph(text) { return text ~ /^\.(SH|SS|P)( |$)/ }
{ line[NR] = $0 }
END {
  for (i = 1; i <= NR; i++) {
    if (line[i] == ".P" && line[i + 1] == ".RE") {
      print ".RE"
      if (!heading_or_paragraph(line[i + 2]) && line[i + 2] != ".RE") print ".P"
      i++
      continue
    }
    if (line[i] == ".P" && (heading_or_paragraph(line[i + 1]) || line[i - 1] ~ /^\.(SH|SS|TH)( |$)/))
      continue
    print line[i]
  }
}

# SPDX-License-Identifier: Apache-2.0
# Rewrites the relative links of one Markdown document for its installed copy: a link to a file
# of the repository points at the path the package installs that file at, and a link text that
# named the file names that path. A relative link to a file the package does not install is an
# error, so that no installed document links what is not there. Fenced code is left as it is.
# Usage: awk -v doc=REPOSITORY-PATH -v map=FILE -f link-installed-paths.awk DOCUMENT
# FILE holds one "REPOSITORY-PATH INSTALLED-PATH" pair a line; a directory is named without its
# closing slash.

# The path without "." and empty parts, ".." taken back; "" when it leaves the repository.
function normalize(path,   parts, n, i, kept, k, out) {
  n = split(path, parts, "/")
  k = 0
  for (i = 1; i <= n; i++) {
    if (parts[i] == "" || parts[i] == ".") continue
    if (parts[i] == "..") {
      if (k == 0) return ""
      k--
      continue
    }
    kept[++k] = parts[i]
  }
  out = ""
  for (i = 1; i <= k; i++) out = out (i > 1 ? "/" : "") kept[i]
  return out
}

# One "[TEXT](TARGET)" as its installed copy has it.
function rewrite(link,   split_at, text, target, anchor, file, repo, path, quote, base, bare) {
  split_at = index(link, "](")
  text = substr(link, 2, split_at - 2)
  target = substr(link, split_at + 2, length(link) - split_at - 2)
  # A URL, an anchor in the same document or an absolute path stays.
  if (target ~ /^[A-Za-z][A-Za-z0-9+.-]*:/ || target ~ /^[#\/]/) return link
  anchor = ""
  file = target
  if (index(target, "#") > 0) {
    anchor = substr(target, index(target, "#"))
    file = substr(target, 1, index(target, "#") - 1)
  }
  repo = normalize((dir == "" ? "" : dir "/") file)
  if (!(repo in installed)) {
    printf "%s:%d: links %s, which the package does not install\n", doc, FNR, target > "/dev/stderr"
    failed = 1
    return link
  }
  path = installed[repo]
  # A text that names the file (as written, by its path in the repository or by its base name,
  # in backquotes or not, a directory with or without its slash) names the installed path.
  quote = (text ~ /^`[^`]*`$/) ? "`" : ""
  if (quote != "") text = substr(text, 2, length(text) - 2)
  base = repo
  sub(/.*\//, "", base)
  bare = text
  sub(/\/$/, "", bare)
  if (text == target || text == file || bare == repo || bare == base) text = path
  return "[" quote text quote "](" path anchor ")"
}

BEGIN {
  while ((getline line < map) > 0) {
    if (split(line, pair, " ") == 2) installed[pair[1]] = pair[2]
  }
  close(map)
  dir = doc
  if (!sub(/\/[^\/]*$/, "", dir)) dir = ""
}

/^[ ]*```/ {
  fenced = !fenced
  print
  next
}

fenced {
  print
  next
}

{
  out = ""
  rest = $0
  while (match(rest, /\[[^]]*\]\([^)]*\)/)) {
    out = out substr(rest, 1, RSTART - 1) rewrite(substr(rest, RSTART, RLENGTH))
    rest = substr(rest, RSTART + RLENGTH)
  }
  print out rest
}

END { exit failed }

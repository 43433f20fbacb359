# Arithmetic and summaries for the benchmark scripts, in awk; sourced by them.

calc() { awk "BEGIN { printf \"%.${2:-2}f\", $1 }"; }
# "yes" when the awk condition holds, else "**no**".
meets() { awk "BEGIN { exit !($1) }" && echo yes || echo "**no**"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# "min / median / max" of the numbers on standard input, with $1 decimals (default 2).
spread() {
  sort -g | awk -v d="${1:-2}" '{ v[NR] = $1 } END { f = "%." d "f"
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf f " / " f " / " f "\n", v[1], m, v[NR] }'
}

#!/bin/bash
# Checks that the engine's layers point one way: a source of a subsystem
# includes headers of its own or of lower-numbered subsystems only, in the
# order of building (foundation 1 ... frontend 13). Every `#include "..."` of
# engine/ is read; an include that points to a higher subsystem fails the
# check, named by file and line, unless it is one of the exceptions below.
# Usage: tools/check_layers.sh [engine folder]
set -u
cd "$(dirname "$0")/.."
root=${1:-engine}

# The number of a subsystem folder, 0 for none, into the variable number.
subsystem_number() {
    case $1 in
    foundation) number=1 ;;
    settings) number=2 ;;
    datamodel) number=3 ;;
    project) number=4 ;;
    run) number=5 ;;
    popgen) number=6 ;;
    datatypes) number=7 ;;
    haplotypes) number=8 ;;
    amova) number=9 ;;
    comparisons) number=10 ;;
    demography) number=11 ;;
    sumstats) number=12 ;;
    frontend) number=13 ;;
    *) number=0 ;;
    esac
}

# The upward includes that the engine's classes themselves call for, each
# narrowed as far as those classes allow: including file (a pattern relative
# to the engine folder), included file (likewise), and the reason.
exceptions=(
    "foundation/*.cpp|settings/settings_reporter.h|foundation routines report failures through the numbered-message reporter E, a subsystem-2 object; the header holds the reporter alone"
    "datamodel/*|project/profile.h|samples and the haplotype list keep their own copy of the project profile (ProfileSettings) by value; profile.h includes only foundation"
    "datamodel/*|project/dmat.h|the haplotype list and the samples are matched against the project's distance matrix (DistMat) by operations of their own; dmat.h includes only foundation and profile.h"
    "project/sample.h|demography/genealgy.h|the sample set holds its coalescent tree (TTree) by value, the one cycle across the numbering; genealgy.h includes only foundation"
    "popgen/popgen.h|demography/genealgy.h|a per-sample population holds its coalescent tree (TTree) by value, the one cycle across the numbering; genealgy.h includes only foundation"
    "popgen/popgen_linkage.cpp|sumstats/sumstat.h|a sample's linkage values enter the summary-statistics selection (TSumStat); sumstat.h includes only foundation and profile.h"
    "amova/amova_*g_p.cpp|sumstats/sumstat.h|the AMOVA designs set the global fixation indices of the summary-statistics selection (TSumStat); sumstat.h includes only foundation and profile.h"
    "amova/amova_table.cpp|sumstats/sumstat.h|the AMOVA averaged over loci sets the global fixation indices of the summary-statistics selection (TSumStat); sumstat.h includes only foundation and profile.h"
    "amova/amova_individuals.cpp|sumstats/sumstat.h|the AMOVA designs with individuals set the global fixation indices of the summary-statistics selection (TSumStat); sumstat.h includes only foundation and profile.h"
    "amova/pairdist_output.cpp|sumstats/sumstat.h|the pairwise comparisons fill the pairwise lists of the summary-statistics selection (TSumStat); sumstat.h includes only foundation and profile.h"
    "amova/pairdist.cpp|comparisons/mantel_call.h|the pairwise comparisons hand their FST matrix to the Mantel test through this header alone, which declares the call and no class"
    "datatypes/sample_driver.cpp|demography/mismatch_fit_calls.h|the sample drivers call the two mismatch fits through this header alone, which declares the calls and their values and no fit class"
    "project/project.h|amova/amova.h|the project owns the stored AMOVA results by value"
    "project/project.h|comparisons/mantel.h|the project owns its Mantel data by value and reads the Mantel section through them"
    "run/*|*|the run (subsystem 5) schedules the analyses of subsystems 6 to 12: its passes, work estimate and batch start call them"
)

allowed() {
    local from=$1 to=$2 entry source target
    for entry in "${exceptions[@]}"; do
        source=${entry%%|*}
        target=${entry#*|}
        target=${target%%|*}
        # shellcheck disable=SC2254
        case $from in $source) ;; *) continue ;; esac
        # shellcheck disable=SC2254
        case $to in $target) return 0 ;; esac
    done
    return 1
}

# The path of `included`, named in a file of folder `dir`, relative to the
# engine folder (".." and "." resolved), into the variable normalised.
normalise() {
    local dir=$1 included=$2 part
    local -a parts=()
    IFS=/ read -r -a parts <<<"$dir/$included"
    local -a kept=()
    for part in "${parts[@]}"; do
        case $part in
        '' | .) ;;
        ..) [ ${#kept[@]} -gt 0 ] && unset 'kept[${#kept[@]}-1]' ;;
        *) kept+=("$part") ;;
        esac
    done
    normalised=
    for part in "${kept[@]}"; do
        normalised+=${normalised:+/}$part
    done
}

failures=0
while IFS= read -r -d '' file; do
    relative=${file#"$root"/}
    from_subsystem=${relative%%/*}
    subsystem_number "$from_subsystem"
    from_number=$number
    [ "$from_number" -eq 0 ] && continue
    line_number=0
    while IFS= read -r line || [ -n "$line" ]; do
        line_number=$((line_number + 1))
        [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]+\"([^\"]+)\" ]] || continue
        included=${BASH_REMATCH[1]}
        normalise "${relative%/*}" "$included"
        target=$normalised
        to_subsystem=${target%%/*}
        subsystem_number "$to_subsystem"
        to_number=$number
        [ "$to_number" -le "$from_number" ] && continue
        allowed "$relative" "$target" && continue
        echo "$file:$line_number: $from_subsystem ($from_number) includes $included of $to_subsystem ($to_number)"
        failures=$((failures + 1))
    done <"$file"
done < <(find "$root" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.def' \) -print0 | sort -z)

if [ "$failures" -ne 0 ]; then
    echo "check_layers: $failures include(s) point to a higher subsystem" >&2
    exit 1
fi
echo "check_layers: every include points to the same or a lower subsystem (or is a listed exception)"

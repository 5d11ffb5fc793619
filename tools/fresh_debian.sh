#!/usr/bin/env bash
# What the README promises, tried on a bare Debian 12: makes a minimal root
# with debootstrap, installs there exactly the README's package lines,
# clones this repository's committed work into it, and runs the README's
# commands as written (the interpreter's build and the tour, the page's npm
# packages, each command of the test command), reporting each one's result
# and time. It needs root and the Debian archive this machine's apt reads
# from, downloads and builds a few gigabytes, and takes a while: run it
# whenever the set-up changes. It is no CI step.
#
# Usage: tools/fresh_debian.sh [DIR]
# The root is made in DIR (by default a new folder under /var/tmp) and left
# there to be looked at; each command's output is in DIR/../LOG-N.
set -uo pipefail
top=$(git -C "$(dirname "$0")" rev-parse --show-toplevel) || exit 2
if [ "$(id -u)" != 0 ]; then
    echo "fresh_debian.sh: debootstrap and chroot need root" >&2
    exit 2
fi
root=$(realpath -m "${1:-$(mktemp -d /var/tmp/vesk-fresh-XXXXXX)}")
logs=$(dirname "$root")/$(basename "$root")-logs
mkdir -p "$root" "$logs"
suite=bookworm

# The archive of this machine's apt: the first source of the suite itself
# (not of its security updates), in either of apt's formats.
mirror=$(awk -v suite="$suite" '
    /^URIs:/ { uris = $2 }
    /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) found = 1 }
    /^$/ { if (found && uris != "") { print uris; exit } found = 0; uris = "" }
    END { if (found && uris != "") print uris }' /etc/apt/sources.list.d/*.sources 2>/dev/null |
    head -n 1)
if [ -z "$mirror" ]; then
    mirror=$(awk -v suite="$suite" '$1 == "deb" && $3 == suite { print $2; exit }' \
        /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null)
fi
if [ -z "$mirror" ]; then
    echo "fresh_debian.sh: no $suite source in this machine's apt" >&2
    exit 2
fi

results=()
count=0
extra_certs=""
# Runs one step, timed, its output kept in a log of its own.
step() {
    local name=$1
    shift
    count=$((count + 1))
    local log="$logs/LOG-$count"
    local started=$SECONDS
    echo "fresh: $name ..."
    "$@" >"$log" 2>&1
    local status=$?
    local line
    line=$(printf '%-8s %5d s  %s' "$([ $status = 0 ] && echo passed || echo "FAILED")" \
        $((SECONDS - started)) "$name")
    [ $status = 0 ] || line="$line (status $status; $log)"
    echo "fresh: $line"
    results+=("$line")
    return $status
}

# A command run as root inside the new root, in the clone, with a clean
# environment such as a login shell has.
inside() {
    chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive ${extra_certs:+NODE_EXTRA_CA_CERTS=$extra_certs} \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        bash -c "cd /root/vesk 2>/dev/null; $1" </dev/null
}

mounted=()
unmount_all() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -l "${mounted[$i]}" 2>/dev/null
    done
}
trap unmount_all EXIT
mount_into() {
    mkdir -p "$root$2" && mount "${@:3}" "$1" "$root$2" && mounted+=("$root$2")
}

command -v debootstrap >/dev/null || step "install debootstrap on this machine" \
    apt-get install -y -q debootstrap || exit 1
step "debootstrap a minimal $suite" debootstrap --variant=minbase "$suite" "$root" "$mirror" ||
    exit 1
mount_into proc /proc -t proc
mount_into sysfs /sys -t sysfs
mount_into /dev /dev --bind
mount_into devpts /dev/pts -t devpts
mount_into tmpfs /dev/shm -t tmpfs
cp /etc/resolv.conf "$root/etc/resolv.conf"

step "apt-get update" inside "apt-get update -q"
n=0
while IFS= read -r line; do
    n=$((n + 1))
    step "package line $n: ${line:0:60}..." inside "${line#sudo }"
done < <(grep '^sudo apt-get install -y ' "$top/README.md" | head -n 2)

# Certificates this machine trusts beyond Debian's own (a proxy's, say) are
# trusted in the root too, by the system and by node, which reads its own
# list unless told: the registries are reached as they are from here.
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    mkdir -p "$root/usr/local/share/ca-certificates"
    cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
    step "trust this machine's own certificates" inside "update-ca-certificates" &&
        extra_certs=/etc/ssl/certs/ca-certificates.crt
fi

step "clone the committed work" git clone --quiet --no-hardlinks "$top" "$root/root/vesk"

first=$(grep -m 1 '^cmake --preset interpreter' "$top/README.md")
step "the first command: $first" inside "$first"
step "npm ci --prefix web" inside "npm ci --prefix web --no-audit --no-fund"
test_command=$(grep -m 1 'cmake --workflow --preset' "$top/README.md")
export_part=${test_command%% && *}
mapfile -t commands < <(sed 's/ && /\n/g' <<<"${test_command#* && }")
for command in "${commands[@]}"; do
    step "$command" inside "$export_part && $command"
done

echo
echo "fresh: Debian $suite root $root, logs in $logs"
printf 'fresh: %s\n' "${results[@]}"
failed=$(printf '%s\n' "${results[@]}" | grep -c '^FAILED')
echo "fresh: $((${#results[@]} - failed)) passed, $failed failed"
[ "$failed" = 0 ]

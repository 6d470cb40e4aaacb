#!/usr/bin/python3
"""The player's manual (docs/manual): its generated parts and its HTML.

    manual.py generate BUILD   remakes the generated parts from the instrument
                               built in BUILD: the tables spliced into the pages,
                               the plots' numbers (data/) and the pictures
                               (pictures/), plotted with matplotlib
    manual.py check BUILD      makes the tables and numbers again into a
                               temporary folder and fails, naming each table or
                               plot, where the instrument no longer gives what
                               the manual shows
    manual.py html OUTPUT      builds the manual as one HTML page with pandoc,
                               its pictures beside it

BUILD holds tools/manual/veltrane-manual-data and
resources/veltrane-draw-front-panel. VELTRANE_MANUAL names another manual
folder than docs/manual (the tests work on a copy).
"""
import csv
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

REPOSITORY = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
MANUAL = os.environ.get("VELTRANE_MANUAL") or os.path.join(REPOSITORY, "docs", "manual")
DATA = os.path.join(MANUAL, "data")
PICTURES = os.path.join(MANUAL, "pictures")

TABLES = ["panel-key", "controls", "programs", "midi-chart"]
# The numbers agree when they differ by no more than this, relative (the
# tool writes seven significant digits).
TOLERANCE = 1e-6


class Failure(Exception):
    pass


# ---------------------------------------------------------------- tables

def marker_pattern(name):
    return re.compile(r"(<!-- generated: %s -->\n)(.*?)(<!-- end of generated: %s -->)" % (name, name), re.S)


def pages():
    return sorted(os.path.join(MANUAL, f) for f in os.listdir(MANUAL) if f.endswith(".md"))


def region(name):
    """The page holding the table's markers and the text between them."""
    found = [(page, m) for page in pages() for m in marker_pattern(name).finditer(open(page, encoding="utf-8").read())]
    if len(found) != 1:
        raise Failure("table %s: the manual has %d places marked for it, not one" % (name, len(found)))
    page, match = found[0]
    return page, match.group(2)


def splice(name, table):
    page, _ = region(name)
    text = open(page, encoding="utf-8").read()
    text = marker_pattern(name).sub(lambda m: m.group(1) + "\n" + table.strip() + "\n\n" + m.group(3), text)
    with open(page, "w", encoding="utf-8") as out:
        out.write(text)


# ---------------------------------------------------------------- numbers

def read_curves(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    return rows[0], [[float(v) for v in row] for row in rows[1:]]


def differences(shown, made):
    """Where two plots' numbers disagree, in words; empty when they agree."""
    shown_columns, shown_rows = shown
    made_columns, made_rows = made
    if shown_columns != made_columns:
        return ["its curves are now %s, the manual shows %s" % (made_columns, shown_columns)]
    if len(shown_rows) != len(made_rows):
        return ["it now has %d points, the manual shows %d" % (len(made_rows), len(shown_rows))]
    found = []
    for row, (a_row, b_row) in enumerate(zip(shown_rows, made_rows)):
        for column, a, b in zip(shown_columns, a_row, b_row):
            if not (abs(a - b) <= TOLERANCE * max(1.0, abs(a)) or (math.isnan(a) and math.isnan(b))):
                found.append("%s at point %d (%s %g): the manual shows %.7g, the instrument gives %.7g"
                             % (column, row, shown_columns[0], a_row[0], a, b))
    return found


# ---------------------------------------------------------------- pictures

def plot_oscillators(plt, data):
    columns, rows = data["oscillators"]
    spectra_columns, spectra = data["spectra"]
    figure, axes = plt.subplots(2, 4, figsize=(12, 5.2))
    for i, name in enumerate(columns[1:], start=1):
        top, bottom = axes[0][i - 1], axes[1][i - 1]
        top.plot([r[0] for r in rows], [r[i] for r in rows], color="#e8843c")
        top.set_title(name)
        top.set_ylim(-1.25, 1.25)
        top.set_xlabel("cycles")
        bottom.bar([r[0] for r in spectra], [r[i] + 120 for r in spectra], bottom=-120, color="#3c7ee8")
        bottom.set_ylim(-80, 0)
        bottom.set_xlabel("harmonic")
    axes[0][0].set_ylabel("level")
    axes[1][0].set_ylabel("dB")
    return figure


def plot_filter(plt, data):
    columns, rows = data["filter"]
    figure, axes = plt.subplots(2, 3, figsize=(12, 6.4), sharex=True, sharey=True)
    modes = ["bandpass", "lowpass", "highpass"]
    titles = {"bandpass": "band-pass", "lowpass": "low-pass", "highpass": "high-pass"}
    shades = {"0": "#9ab7e0", "0.5": "#3c7ee8", "0.9": "#e8843c"}
    for i, name in enumerate(columns[1:], start=1):
        mode, slope, _, _, res = name.split(" ")
        ax = axes[0 if slope == "12" else 1][modes.index(mode)]
        ax.semilogx([r[0] for r in rows], [r[i] for r in rows], color=shades[res], label="resonance " + res)
        ax.set_title("%s, %s dB" % (titles[mode], slope))
    for ax in axes.flat:
        ax.set_xlim(20, 20000)
        ax.set_ylim(-72, 30)
        ax.axvline(1000, color="#888888", linewidth=0.6)
        ax.grid(True, which="major", alpha=0.3)
    for ax in axes[1]:
        ax.set_xlabel("Hz")
    for ax in axes[:, 0]:
        ax.set_ylabel("dB")
    axes[0][0].legend(loc="lower center", fontsize="small")
    return figure


def plot_envelopes(plt, data):
    columns, rows = data["envelopes"]
    figure, axes = plt.subplots(1, 2, figsize=(12, 3.6), sharey=True)
    for ax, setting in zip(axes, ["default", "short"]):
        for name, colour in (("amp", "#e8843c"), ("filter", "#3c7ee8")):
            i = columns.index("%s %s" % (name, setting))
            ax.plot([r[0] for r in rows], [r[i] for r in rows], color=colour, label=name + " envelope")
        ax.axvline(0.6, color="#888888", linewidth=0.6)
        ax.set_title("%s settings, key released at 0.6 s" % setting)
        ax.set_xlabel("seconds")
    axes[0].set_ylabel("level")
    axes[0].legend()
    return figure


def plot_lfo(plt, data):
    columns, rows = data["lfo"]
    figure, axes = plt.subplots(1, 4, figsize=(12, 2.6), sharey=True)
    for ax, (i, name) in zip(axes, enumerate(columns[1:], start=1)):
        ax.plot([r[0] for r in rows], [r[i] for r in rows], color="#e8843c")
        ax.set_title(name)
        ax.set_ylim(-1.25, 1.25)
        ax.set_xlabel("cycles")
    return figure


def plot_glide(plt, data):
    columns, rows = data["glide"]
    figure, ax = plt.subplots(figsize=(8, 3.4))
    for i, colour in ((1, "#e8843c"), (2, "#3c7ee8")):
        ax.plot([r[0] for r in rows], [r[i] for r in rows], color=colour, label=columns[i])
    ax.set_xlabel("seconds after the second key")
    ax.set_ylabel("semitones above the first key")
    ax.legend()
    return figure


# Each picture: the plots' numbers it is drawn from, and how.
PLOTS = {
    "oscillators": (["oscillators", "spectra"], plot_oscillators),
    "filter": (["filter"], plot_filter),
    "envelopes": (["envelopes"], plot_envelopes),
    "lfo": (["lfo"], plot_lfo),
    "glide": (["glide"], plot_glide),
}
CURVES = sorted({name for names, _ in PLOTS.values() for name in names})


def make_data(build, folder):
    tool = os.path.join(build, "tools", "manual", "veltrane-manual-data")
    if subprocess.run([tool, folder]).returncode != 0:
        raise Failure("veltrane-manual-data could not make the manual's tables and numbers")


def draw_pictures(build):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    os.makedirs(PICTURES, exist_ok=True)
    data = {name: read_curves(os.path.join(DATA, name + ".csv")) for name in CURVES}
    failed = []
    for name, (_, plot) in PLOTS.items():
        picture = os.path.join(PICTURES, name + ".png")
        if os.path.exists(picture):
            os.remove(picture)  # never a stale picture in place of one that fails
        try:
            figure = plot(plt, data)
            figure.tight_layout()
            figure.savefig(picture, dpi=80, metadata={"Software": None})
            plt.close(figure)
        except Exception as error:  # the plot is named, whatever went wrong in it
            failed.append("picture %s: %s" % (name, error))
    panel = os.path.join(PICTURES, "panel-callouts.png")
    if os.path.exists(panel):
        os.remove(panel)
    drawer = os.path.join(build, "resources", "veltrane-draw-front-panel")
    if subprocess.run([drawer, "--callouts", panel]).returncode != 0:
        failed.append("picture panel-callouts: veltrane-draw-front-panel failed")
    if failed:
        raise Failure("\n".join(failed))


def generate(build):
    with tempfile.TemporaryDirectory() as made:
        make_data(build, made)
        for name in TABLES:
            splice(name, open(os.path.join(made, name + ".md"), encoding="utf-8").read())
        os.makedirs(DATA, exist_ok=True)
        for name in CURVES:
            shutil.copy(os.path.join(made, name + ".csv"), os.path.join(DATA, name + ".csv"))
    draw_pictures(build)


def version_mentions():
    """The release's version, where the pages name it (the package files and
    the manual's own version), against the project's: a release that changes
    it changes them too."""
    cmake = open(os.path.join(REPOSITORY, "CMakeLists.txt"), encoding="utf-8").read()
    version = re.search(r"project\(Veltrane VERSION (\S+)", cmake).group(1)
    stale = []
    for page in pages():
        for number, line in enumerate(open(page, encoding="utf-8"), start=1):
            for named in re.findall(r"(?i)veltrane[_-](\d+\.\d+\.\d+)|^Version (\d+\.\d+\.\d+)", line):
                if version not in named:
                    stale.append("%s:%d names version %s, the project is %s"
                                 % (os.path.relpath(page), number, "".join(named), version))
    return stale


def check(build):
    problems = []
    with tempfile.TemporaryDirectory() as made:
        make_data(build, made)
        for name in TABLES:
            try:
                _, shown = region(name)
            except Failure as error:
                problems.append(str(error))
                continue
            if shown.strip() != open(os.path.join(made, name + ".md"), encoding="utf-8").read().strip():
                problems.append("table %s: the instrument no longer gives what the manual shows" % name)
        for picture, (names, _) in PLOTS.items():
            for name in names:
                shown = os.path.join(DATA, name + ".csv")
                if not os.path.exists(shown):
                    problems.append("plot %s: the manual has no numbers %s" % (picture, os.path.relpath(shown)))
                    continue
                found = differences(read_curves(shown), read_curves(os.path.join(made, name + ".csv")))
                if found:
                    problems.append("plot %s (%s.csv), %d numbers differ, first: %s"
                                    % (picture, name, len(found), found[0]))
    problems += version_mentions()
    for picture in list(PLOTS) + ["panel-callouts"]:
        if not os.path.exists(os.path.join(PICTURES, picture + ".png")):
            problems.append("picture %s is missing" % picture)
    if problems:
        raise Failure("\n".join(problems) + "\n./dev docs makes them again")


# ---------------------------------------------------------------- HTML

def page_order():
    """The index first, then the pages in the order its contents list them."""
    index = open(os.path.join(MANUAL, "index.md"), encoding="utf-8").read()
    order = ["index"]
    for name in re.findall(r"\]\(([\w-]+)\.md\)", index):
        if name not in order:
            order.append(name)
    missing = sorted({os.path.basename(p)[:-3] for p in pages()} - set(order))
    if missing:
        raise Failure("the index's contents do not list %s" % ", ".join(missing))
    return order


def one_document():
    """The pages as one Markdown text: each page's title takes the page's name
    as its anchor, and links between pages become links within the text."""
    parts = []
    for name in page_order():
        text = open(os.path.join(MANUAL, name + ".md"), encoding="utf-8").read()
        text, titled = re.subn(r"\A# (.*)", r"# \1 {#%s}" % name, text)
        if not titled:
            raise Failure("%s.md does not begin with its title" % name)
        text = re.sub(r"\]\([\w-]+\.md#([^)]+)\)", r"](#\1)", text)
        text = re.sub(r"\]\(([\w-]+)\.md\)", r"](#\1)", text)
        for target in re.findall(r"\]\(([^)#][^)]*)\)", text):
            if not re.match(r"(https?:|mailto:|pictures/)", target):
                raise Failure("%s.md links to %s, which the installed manual does not have" % (name, target))
        parts.append(text)
    return "\n\n".join(parts)


def html(output):
    os.makedirs(output, exist_ok=True)
    page = os.path.join(output, "index.html")
    result = subprocess.run(
        ["pandoc", "--from", "markdown-implicit_figures", "--to", "html5", "--standalone", "--toc", "--toc-depth=2",
         "--metadata", "pagetitle=Veltrane: the player's manual", "--metadata", "lang=en", "--output", page],
        input=one_document(), text=True)
    if result.returncode != 0:
        raise Failure("pandoc could not build the manual")
    written = open(page, encoding="utf-8").read()
    # pandoc's template loads a script for old Internet Explorers from the
    # network; the manual is read offline and loads nothing.
    written = re.sub(r"\s*<!--\[if lt IE 9\]>.*?<!\[endif\]-->", "", written, flags=re.S)
    if re.search(r"<(script|link)\b[^>]*\b(src|href)=\"(https?:)?//", written):
        raise Failure("the manual's HTML loads something from the network")
    with open(page, "w", encoding="utf-8") as out:
        out.write(written)
    anchors = set(re.findall(r"\bid=\"([^\"]+)\"", written))
    broken = sorted(set(re.findall(r"href=\"#([^\"]+)\"", written)) - anchors)
    if broken:
        raise Failure("the manual links to sections it does not have: %s" % ", ".join(broken))
    for picture in re.findall(r"src=\"(pictures/[^\"]+)\"", written):
        if not os.path.exists(os.path.join(MANUAL, picture)):
            raise Failure("the manual shows %s, which is missing" % picture)
    shutil.rmtree(os.path.join(output, "pictures"), ignore_errors=True)
    shutil.copytree(PICTURES, os.path.join(output, "pictures"))


def main(argv):
    commands = {"generate": generate, "check": check, "html": html}
    if len(argv) != 3 or argv[1] not in commands:
        sys.stderr.write(__doc__)
        return 2
    try:
        commands[argv[1]](argv[2])
    except Failure as failure:
        sys.stderr.write("%s\n" % failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

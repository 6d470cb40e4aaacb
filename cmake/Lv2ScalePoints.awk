# Puts the scale points of each choice in an LV2 plug-in's Turtle at their
# plain values. JUCE 7.0.5 writes them normalised (0, 0.333333, ...) while the
# parameter's minimum and maximum are plain (0 to 3), so hosts would label the
# values wrongly and offer choices that select the wrong one. A choice counts
# in whole steps from its minimum: the k-th point is minimum + k.
# Usage: awk -v out=FIXED.ttl -f Lv2ScalePoints.awk dsp.ttl
/^plug:/ { minimum = ""; maximum = ""; points = 0 }
/lv2:minimum/ { minimum = $2 }
/lv2:maximum/ { maximum = $2 }
/rdf:value/ {
    sub(/rdf:value [^ ;]+/, "rdf:value " (minimum + points))
    points++
}
/ \.$/ && points > 0 && maximum - minimum != points - 1 {
    print "scale points of " subject " are not whole steps from " minimum " to " maximum > "/dev/stderr"
    failed = 1
}
/^plug:/ { subject = $1 }
{ print > out }
END { exit failed }

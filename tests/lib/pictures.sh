# shellcheck shell=bash
# Pictures the end-to-end suites show or hand out: random noise, so that a
# crop taken from the wrong place or at the wrong offset cannot match by
# chance.

# noise_picture FILE WxH: a PNG of that size, 8 bits a channel, every pixel
# random.
noise_picture() {
    convert -size "$2" xc: +noise Random -type TrueColor -depth 8 "$1"
}

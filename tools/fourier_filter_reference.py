#!/usr/bin/python3
"""Development-time tool: what the inverse transform of a masked spectrum must
give, worked out with numpy.

  tools/fourier_filter_reference.py > tests/data/image/fourier_filter_reference.txt

A small real image (16 x 12 values of float32 precision, given in the file)
is transformed (numpy.fft.fft2) and shown centred (fftshift), as an FFT window
shows it. A rectangle of that centred spectrum is copied, as the user does to
mask it, and transformed back: the answer is the real part of
numpy.fft.ifft2(numpy.fft.ifftshift(crop)), the crop's origin taken from its
middle (width // 2, height // 2). One rectangle of even sides and one of odd
sides, both around the spectrum's origin; and the whole centred spectrum, whose
inverse is the image itself (what an FFT saved as MRC and opened again must
give back).

Layout: "image W H" and H rows of W values; then per case "case NAME LEFT TOP
W H" and H rows of W values (the rectangle's pixels are columns LEFT to
LEFT + W - 1 and rows TOP to TOP + H - 1 of the centred spectrum).

numpy runs only under /usr/bin/python3 on the development machine; the build
and the tests read only the committed file.
"""
import numpy as np

WIDTH, HEIGHT = 16, 12


def image():
    y, x = np.mgrid[0:HEIGHT, 0:WIDTH].astype(np.float64)
    # A lattice with a slope and an off-centre bump: no symmetry that would
    # hide a shifted or mirrored answer.
    v = (2.0 + np.cos(2 * np.pi * (3 * x / WIDTH + y / HEIGHT)) + 0.5 * np.sin(2 * np.pi * 2 * y / HEIGHT)
         + 0.05 * x - 0.03 * y + 1.5 * np.exp(-((x - 5) ** 2 + (y - 3) ** 2) / 4.0))
    return v.astype(np.float32)


def rows(values):
    return ["\t".join("%.9g" % v for v in row) for row in values]


def main():
    img = image()
    centred = np.fft.fftshift(np.fft.fft2(img.astype(np.float64)))
    out = ["# written by tools/fourier_filter_reference.py (numpy %s): the image, then per case the real part of "
           "ifft2(ifftshift(rectangle of the centred spectrum))" % np.__version__,
           "image %d %d" % (WIDTH, HEIGHT)]
    out += rows(img)
    cx, cy = WIDTH // 2, HEIGHT // 2
    cases = [("even", cx - 4, cy - 3, 8, 6), ("odd", cx - 3, cy - 2, 7, 5), ("whole", 0, 0, WIDTH, HEIGHT)]
    for name, left, top, w, h in cases:
        crop = centred[top:top + h, left:left + w]
        # The rectangle holds the spectrum's origin at its own middle.
        assert abs(crop[h // 2, w // 2] - centred[cy, cx]) == 0
        back = np.fft.ifft2(np.fft.ifftshift(crop)).real
        out.append("case %s %d %d %d %d" % (name, left, top, w, h))
        out += rows(back)
    whole = np.fft.ifft2(np.fft.ifftshift(centred)).real
    assert np.allclose(whole, img, atol=1e-5)
    print("\n".join(out))


if __name__ == "__main__":
    main()

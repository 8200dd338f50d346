; Two emphasis bits: red and green ($2001 = $7E) from line 100. Each bit
; darkens the two other channels, so the white background keeps more red
; and green than blue (blue is darkened by both).
MASK_AT_HIT = $7E
.include "emphasis.s"

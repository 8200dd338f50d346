; A split into coarse row 30: at line 100 $2006 gets $03C0 (row 30 of
; $2000, pixel row 0), so lines 101-115 show the attribute bytes drawn as tiles (rows 30
; and 31, from their second pixel row: the split comes before dot 256) and
; line 116 on row 0 of the same table.
SPLIT = $03C0
.include "split_status.s"

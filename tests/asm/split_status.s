; A status bar set by $2006 at a line: the frame starts at the top of $2000;
; at the sprite-0 hit (line 100) the program writes $2006 = SPLIT, and the
; lines after it are drawn from that address.
;   split_status: SPLIT $0400, row 0 of the second table from line 101.
; Written to $2006 the value is the scroll: bits 12-14 are the pixel row, so
; the address form $2400 would start two pixel rows down; $0400 starts at 0.

.ifndef SPLIT
SPLIT = $0400
.endif

.segment "HEADER"
  .byte "NES", $1A, 2, 1, $01, $00, 0,0,0,0,0,0,0,0

.include "picture_rules.inc"

.segment "CODE"
reset:
  jsr setup
frame:
  jsr scroll_home
  lda #$1E
  sta PPUMASK           ; background and sprites on, also in the left column
@hit_clear:
  bit PPUSTATUS
  bvs @hit_clear
@hit:
  bit PPUSTATUS
  bvc @hit
  lda #>SPLIT
  sta PPUADDR
  lda #<SPLIT
  sta PPUADDR
@vbl:
  bit PPUSTATUS
  bpl @vbl
  jmp frame

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

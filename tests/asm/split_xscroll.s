; $2005 after a $2006 split in the same line sets the horizontal scroll of
; the lines that follow: at the hit (line 100) the program writes $2006 =
; $0400 and then $2005 = 128. From line 101 the left half shows $2400
; (columns 16-31: tile 2 in $2A below its row 0) and the right half the
; table beside it, $2000 (tile 1 in $27).

.segment "HEADER"
  .byte "NES", $1A, 2, 1, $01, $00, 0,0,0,0,0,0,0,0

.include "picture_rules.inc"

.segment "CODE"
reset:
  jsr setup
frame:
  jsr scroll_home
  lda #$1E
  sta PPUMASK
@hit_clear:
  bit PPUSTATUS
  bvs @hit_clear
@hit:
  bit PPUSTATUS
  bvc @hit
  lda #$04
  sta PPUADDR
  lda #$00
  sta PPUADDR
  lda #128
  sta PPUSCROLL
@vbl:
  bit PPUSTATUS
  bpl @vbl
  jmp frame

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

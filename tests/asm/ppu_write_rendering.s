; $2007 writes while the picture is drawn do not land at the address: each
; vertical blank points the port at the attribute byte $23C0 and scrolls
; home; at the hit (line 100, rendering on) the program writes $AA there,
; which would turn the top-left 32x32 pixels to group 2 (tile 1 in $16).
; They stay group 1 ($27).

.segment "HEADER"
  .byte "NES", $1A, 2, 1, $01, $00, 0,0,0,0,0,0,0,0

.include "picture_rules.inc"

.segment "CODE"
reset:
  jsr setup
frame:
  lda #$23
  sta PPUADDR
  lda #$C0
  sta PPUADDR
  jsr scroll_home
  lda #$1E
  sta PPUMASK
@hit_clear:
  bit PPUSTATUS
  bvs @hit_clear
@hit:
  bit PPUSTATUS
  bvc @hit
  lda #$AA
  sta PPUDATA
@vbl:
  bit PPUSTATUS
  bpl @vbl
  jmp frame

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

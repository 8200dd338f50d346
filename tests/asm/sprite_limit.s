; Eight sprites a line: sprites 1-10 share lines 50-57, 20 pixels apart from
; x 20 on; the console draws the first eight (1-8) and drops 9 and 10, whose
; places show the background. The runner's --no-sprite-limit draws all ten.

.segment "HEADER"
  .byte "NES", $1A, 2, 1, $01, $00, 0,0,0,0,0,0,0,0

.include "picture_rules.inc"

.segment "CODE"
reset:
  jsr setup
  ldx #4
  lda #20
  sta $10
@sprite:
  lda #49
  sta $0200,x
  lda #1
  sta $0201,x
  lda #0
  sta $0202,x
  lda $10
  sta $0203,x
  clc
  adc #20
  sta $10
  inx
  inx
  inx
  inx
  cpx #44
  bne @sprite
  lda #>$0200
  sta OAMDMA
frame:
  jsr scroll_home
  lda #$18
  sta PPUMASK
@vbl:
  bit PPUSTATUS
  bpl @vbl
  jmp frame

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

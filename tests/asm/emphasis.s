; An emphasis band: the background of $2000 in white ($30), sprite 0 (lines
; 100-107, columns 0-7) in red ($16). At the sprite-0 hit (line 100) the
; program sets greyscale and red emphasis ($2001 = $3F); the next vertical
; blank takes them off again ($2001 = $1E). emphasis_two.s sets MASK_AT_HIT.

.ifndef MASK_AT_HIT
MASK_AT_HIT = $3F
.endif

.segment "HEADER"
  .byte "NES", $1A, 2, 1, $01, $00, 0,0,0,0,0,0,0,0

.include "picture_rules.inc"

.segment "CODE"
reset:
  jsr setup
  lda #$3F
  sta PPUADDR
  lda #$05
  sta PPUADDR
  lda #$30
  sta PPUDATA           ; group 1, colour 1
  lda #$3F
  sta PPUADDR
  lda #$11
  sta PPUADDR
  lda #$16
  sta PPUDATA           ; sprite group 0, colour 1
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
  lda #MASK_AT_HIT
  sta PPUMASK           ; greyscale, red emphasis
@vbl:
  bit PPUSTATUS
  bpl @vbl
  jmp frame

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

; A $2006 split written after dot 256 of its line: the hit comes on line
; 100 at x 40, and the program waits 61 cycles before it writes $2006 =
; $0400, past dot 256 and still in line 100. The vertical step of line 100 is past, so line
; 101 starts at row 0 of $2400 itself: eight lines of tile 3 ($12, 101-108),
; then tile 2 ($2A). (split_status.s writes before dot 256: seven lines.)

.segment "HEADER"
  .byte "NES", $1A, 2, 1, $01, $00, 0,0,0,0,0,0,0,0

.include "picture_rules.inc"

.segment "CODE"
reset:
  jsr setup
  lda #40
  sta $0203
  lda #>$0200
  sta OAMDMA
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
  ldx #12               ; 12 x 5 + 1 cycles
@delay:
  dex
  bne @delay
  lda #$04
  sta PPUADDR
  lda #$00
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
